#pragma once

#include "engine/exiftool/toolrunner.h"
#include "engine/run/extractionrun.h"
#include "engine/run/runsessions.h"

#include <QString>
#include <QStringList>

namespace corvane {

/// The choices of a run given all at once, as the command line gives them (the window
/// has the run read its controls as it goes).
struct RunOptions {
    QStringList entries;       ///< the list, in order
    QString filter;            ///< the filter field names
    bool filterTicked = false; ///< "Use Filter:"
    bool perFile = false;      ///< one output per input, else one for all
    QString folder;            ///< the output folder
    int jobs = 0;              ///< sessions side by side (0: one per core)
    int timeLimitSeconds = 120; ///< the longest one file may take (0: no limit)
    QString reports;            ///< the store of reports: empty for the usual one, "none"
    bool reread = false;        ///< every file read, its kept report made anew
};

/// True for a number of sessions a run may be given: 0 (one per core) to kMaxJobs.
constexpr bool isValidJobCount(qint64 jobs)
{
    return jobs >= 0 && jobs <= kMaxJobs;
}

/// True for a time limit a run may be given, in seconds: 0 (none) to kMaxTimeLimitSeconds.
constexpr bool isValidTimeLimit(qint64 seconds)
{
    return seconds >= 0 && seconds <= kMaxTimeLimitSeconds;
}

/// The run's choices read from RunOptions.
class OptionChoices : public RunChoices {
public:
    RunOptions options;

    int itemCount() const override { return int(options.entries.size()); }
    QString itemText(int index) const override;
    QString filterText() const override { return options.filter; }
    bool filterTicked() const override { return options.filterTicked; }
    bool oneFileForAll() const override { return !options.perFile; }
    bool oneFilePerInput() const override { return options.perFile; }
    QString outputFolder() const override { return options.folder; }
    int jobs() const override { return options.jobs; }
    int timeLimitSeconds() const override { return options.timeLimitSeconds; }
    QString reportStore() const override { return options.reports; }
    bool rereadEveryFile() const override { return options.reread; }
};

} // namespace corvane
