#pragma once

#include "engine/base/progressdisplay.h"
#include "engine/exiftool/filereport.h"

#include <QString>

#include <functional>

namespace corvane {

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

} // namespace corvane
