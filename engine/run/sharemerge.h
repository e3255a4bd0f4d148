#pragma once

#include "engine/exiftool/reportsource.h"
#include "engine/run/share.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace corvane {

/// The shares of one list, read back in list order as the reports of a run over the
/// whole list: its files, whether each was read, and its report lines.
class ShareMerge : public ReportSource {
public:
    /// Checks the shares before anything is written: each a share of the same list,
    /// read with the same filter, every share there once, each whole (a file's whole
    /// line for each of its files, naming the files the list names). Throws Failure
    /// naming the share at fault.
    /// Each share is untrusted input: only a regular file is read, a line longer than
    /// kMaxShareLine is refused, every path must be one a list can hold, the last line
    /// must be the digest of the share's bytes, and nothing may follow it. The check
    /// ends at once when `interrupted` says so.
    explicit ShareMerge(const QStringList& shareFiles, std::function<bool()> interrupted = {});
    ~ShareMerge() override;

    int fileCount() const { return m_files; }
    const std::optional<QString>& filter() const { return m_filter; }
    /// The path of list entry `index` (1-based). Entries are met in list order: the
    /// one after the last asked for, or that one again.
    QString pathAt(int index);

    void prefetch(int, int, const std::function<QString(int)>&) override { }
    FileReport take(int index, const QString& path, ProgressDisplay* bar, qint32 fileCount) override;
    void finish() override { }
    void abort() override { m_aborted = true; }
    bool interrupted() const override { return m_aborted; }

private:
    class Reader;
    struct Part {
        QString path;
        std::unique_ptr<Reader> reader; ///< open from the check to the merge of its last entry
        ShareHeader header;
        QByteArray digest; ///< of every byte before the last line, as checked
    };
    void checkWhole(Part& part, QCryptographicHash& list);
    void checkDigestLine(const Part& part, const QByteArray& last);
    bool readEntry(int index);

    std::vector<Part> m_parts; // in share order
    int m_files = 0;
    std::optional<QString> m_filter;
    // The entry in hand.
    int m_index = 0;
    size_t m_part = 0;
    int m_lineInPart = 0;
    QCryptographicHash m_bytes { QCryptographicHash::Sha256 }; // of the share in hand, read again
    QString m_path;
    FileReport m_report;
    bool m_aborted = false;
    std::function<bool()> m_interrupted;
};

} // namespace corvane
