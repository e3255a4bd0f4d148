#pragma once

#include "cli/request.h"
#include "cli/commandlinerun.h"
#include "engine/exiftool/reportsource.h"

#include <QString>

#include <memory>
#include <optional>

namespace corvane {

class InterruptWatcher;

// Each mode of corvane-extract: its work, told on the run's terminal, and the exit
// status that tells its outcome (128 + a signal's number when `interrupts` saw one).

/// Lists every file the paths name (a folder's files of the extension, in it and below
/// it, a file as given) or the list file names, into the run's options. Returns how
/// many paths named nothing or could not be walked whole; nothing when a signal came.
std::optional<int> collectEntries(const Request& request, CommandLineRun& run, InterruptWatcher* interrupts);

/// What a run writes besides its format: a share's name and first line, or the shares
/// it reads instead of the files.
struct RunSetting {
    QString outputName; ///< empty: the run's own name
    QString firstLine;
    std::unique_ptr<ReportSource> source;
};

/// Runs the extraction over the collected files.
int executeRun(CommandLineRun& run, const Request& request, int walkFailures, InterruptWatcher* interrupts,
    RunSetting setting = {});

/// Reads the K-th share of the list alone, into JSON Lines whose first line names the
/// share and the list. A share of a list file reads and holds only its own part of it
/// (`walkFailures` then 0: nothing was walked).
int executeShare(CommandLineRun& run, const Request& request, int walkFailures, InterruptWatcher* interrupts);

/// Writes from the shares of a list what one run over the list would have written,
/// once the shares are found whole.
int executeMerge(CommandLineRun& run, const Request& request, InterruptWatcher* interrupts);

/// Prints the fields the files hold: name, files, example, tab-separated.
int executeListFields(CommandLineRun& run, const Request& request, int walkFailures, InterruptWatcher* interrupts);

/// Prints the list a run would read, and nothing else.
int executeListFiles(CommandLineRun& run, const Request& request, int walkFailures);

} // namespace corvane
