#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

class QTemporaryFile;

namespace corvane {

/// A list of files as `corvane-extract --list-files` and `find` write it: NUL-separated
/// (`-print0`), every byte of every name kept, or one name per line. Entries are read one
/// at a time, so a share of a long list holds only its own; empty entries are passed
/// over. A relative entry is taken against the folder the command runs in.
class ListFile {
public:
    /// Opens the list at `path` ("-": standard input, kept in a private file so that it
    /// can be read twice). Throws Failure.
    ListFile(const QString& path, bool nulSeparated);
    ~ListFile();

    /// The next entry as an absolute path; false at the end. Throws Failure.
    bool next(QString* entry);
    /// Back to the first entry. Throws Failure.
    void rewind();

private:
    QString m_name;
    QFile m_file;
    std::unique_ptr<QTemporaryFile> m_spool;
    char m_separator;
    QByteArray m_buffer;
    qsizetype m_at = 0;
    bool m_end = false;
};

/// A list entry as `--list-files` writes it: its bytes and the separator. A name that
/// holds the separator cannot be listed one per line: empty then.
QByteArray listEntry(const QString& path, bool nulSeparated);

} // namespace corvane
