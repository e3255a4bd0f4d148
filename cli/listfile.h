#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>
#include <memory>

class QTemporaryFile;

namespace corvane {

/// A list of files as `corvane-extract --list-files` and `find` write it: NUL-separated
/// (`-print0`), every byte of every name kept, or one name per line. Entries are read one
/// at a time, so a share of a long list holds only its own; empty entries are passed
/// over. A relative entry is taken against the folder the command runs in.
///
/// A list is outside input and may have no end (`/dev/zero`): an entry longer than a
/// path may be (kMaxPathBytes) is refused, a NUL in a list of one name per line is
/// refused (it is a list for -0), and reading stops when `interrupted` says so.
class ListFile {
public:
    /// Opens the list at `path` ("-": standard input, kept in a private file so that it
    /// can be read twice). Throws Failure.
    ListFile(const QString& path, bool nulSeparated, std::function<bool()> interrupted = {});
    ~ListFile();

    /// The next entry as an absolute path; false at the end. Throws Failure.
    bool next(QString* entry);
    /// Back to the first entry. Throws Failure.
    void rewind();

private:
    void checkInterrupted() const;

    QString m_name;
    std::function<bool()> m_interrupted;
    qint64 m_entry = 0; // entries read, empty ones included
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
