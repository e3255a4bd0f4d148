#pragma once

#include "engine/base/progressdisplay.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace corvane {

/// The most bytes of ExifTool's report of one file that a run keeps. A longer report
/// (a text field of hundreds of megabytes) names its file as not read, with its size,
/// rather than hold it many times over in the outputs' forms.
inline constexpr qsizetype kMaxReportBytes = 16 << 20;

/// The report of one input file: present or not, and its lines as read.
struct FileReport {
    bool present = false;
    QStringList lines;
    QByteArray standardError;
    QString failure;     ///< why the file could not be read (time limit, tool ended)
    QString unread;      ///< why the tool could not read the file at all (missing, no rights, a folder)
    QString toolFailure; ///< why the tool cannot run at all: the run cannot go on
};

/// Where a run takes its files' reports from, one file at a time in list order.
class ReportSource {
public:
    virtual ~ReportSource() = default;
    /// Reads ahead from list entry `from` up to `last`, where the source reads ahead;
    /// `pathAt` gives an entry's path (empty when it cannot be read).
    virtual void prefetch(int from, int last, const std::function<QString(int)>& pathAt) = 0;
    /// The report of list entry `index` (1-based), whose path is `path`.
    virtual FileReport take(int index, const QString& path, ProgressDisplay* bar, qint32 fileCount) = 0;
    /// Ends the source's work in order.
    virtual void finish() = 0;
    /// Ends the source's work at once: a wait in progress returns.
    virtual void abort() = 0;
    /// True when a wait was ended from outside.
    virtual bool interrupted() const = 0;
    /// True when the source keeps what it reads for later runs (a store of reports).
    virtual bool keepsReports() const { return false; }
    /// Writes the reports kept so far where later runs find them.
    virtual void saveKeptReports() { }
    /// How many reports came from earlier runs rather than from reading.
    virtual int reportsFromStore() const { return 0; }
    /// Why earlier runs' reports were not used, or not all of this run's kept; empty
    /// when nothing went wrong.
    virtual QString storeProblem() const { return {}; }
};

/// Why the tool did not read `path`, judged from what it printed for it: nothing on
/// standard output (a missing file), or a report that only says the file could not be
/// opened, or a report longer than kMaxReportBytes. Empty when the file was read, even
/// when its report holds an error line (an empty file, an unknown type).
QString unreadReason(const QString& path, const QByteArray& report, const QByteArray& standardError);

/// Why a path names something that is never opened as a file (a named pipe, a socket or
/// a device, which could block the reader or never end); empty for anything else, a
/// missing path included.
QString specialFileReason(const QString& path);

} // namespace corvane
