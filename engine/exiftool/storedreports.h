#pragma once

#include "engine/exiftool/filestatus.h"
#include "engine/exiftool/reportsource.h"
#include "engine/exiftool/reportstore.h"

#include <map>
#include <memory>
#include <optional>

namespace corvane {

/// A time as ExifTool shows a file's date: "YYYY:MM:DD HH:MM:SS+HH:MM" in local time, the
/// zone's offset told in whole minutes as ExifTool tells it (from the hours and minutes
/// of the local and the universal time, so an offset with seconds is told as it falls).
QString exifToolFileTime(qint64 nanoseconds);

/// Takes each file's report from the store when one was kept under the file's key, and
/// from the reader otherwise, keeping what the reader reads whole. The lines that come
/// from the file's status rather than its content (its three dates, the access date
/// among them) are made anew from the status at every run, so a kept report gives the
/// very lines a fresh read gives. A file changed within two seconds of its reading (a
/// change its times might not show) is read again next time; a file that changed while
/// it was read is not kept.
class StoredReports : public ReportSource {
public:
    /// `tool`: the tool's identity (ToolDeployment::identity()); `reread`: every file is
    /// read, and its report kept anew.
    StoredReports(std::unique_ptr<ReportSource> reader, std::unique_ptr<ReportStore> store, QByteArray tool, bool reread);
    ~StoredReports() override;

    void prefetch(int from, int last, const std::function<QString(int)>& pathAt) override;
    FileReport take(int index, const QString& path, ProgressDisplay* bar, qint32 fileCount) override;
    void finish() override;
    void abort() override;
    bool interrupted() const override { return m_reader->interrupted(); }
    bool keepsReports() const override { return true; }
    void saveKeptReports() override { m_store->flush(); }
    int reportsFromStore() const override { return m_fromStore; }
    QString storeProblem() const override { return m_store->problem(); }

private:
    // What was looked up for a list entry before it was read.
    struct Looked {
        QString path;
        QByteArray absolute; ///< as ExifTool is given it
        std::optional<FileStatus> status; ///< as it was just before the reading
        qint64 lookedAtNs = 0;
        std::optional<QStringList> kept; ///< the report kept for that status
    };

    Looked& lookUp(int index, const QString& path);
    ReportKey keyOf(const Looked& looked) const;
    void keepIfWhole(const Looked& looked, const FileReport& report);

    std::unique_ptr<ReportSource> m_reader;
    std::unique_ptr<ReportStore> m_store;
    QByteArray m_tool;
    bool m_reread;
    std::map<int, Looked> m_looked;
    int m_fromStore = 0;
};

/// The lines with the file's dates made from `status`, as ExifTool shows them.
QStringList withFileTimes(QStringList lines, const FileStatus& status);
/// True when the file's dates among the lines are those `status` gives.
bool showsFileTimes(const QStringList& lines, const FileStatus& status);

} // namespace corvane
