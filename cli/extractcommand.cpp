/*
 * Parses the arguments and passes the run to the function for the requested mode. Merging, and a
 * share of a list file, leave before entries are collected; the other modes work on the entries
 * that collectEntries() adds to the run's options.
 */
#include "cli/extractcommand.h"

#include "cli/modes.h"
#include "cli/request.h"
#include "cli/commandlinerun.h"
#include "engine/base/interruptwatcher.h"

namespace corvane {

int runExtractCommand(const QStringList& arguments, std::FILE* out, std::FILE* err, bool terminal,
    InterruptWatcher* interrupts)
{
    CommandLineRun run(out, err, terminal);
    const Request request = parseArguments(arguments, run);
    if (request.answered)
        return *request.answered;
    // Has to come before collectEntries(), which appends to these options; copied later, they
    // would replace the collected entries.
    run.options = request.options;
    if (request.mode == Mode::Merge)
        return executeMerge(run, request, interrupts);
    // A share of a list file reads only its own part of the list.
    if (request.mode == Mode::Share && !request.filesFrom.isEmpty())
        return executeShare(run, request, 0, interrupts);
    const std::optional<int> walkFailures = collectEntries(request, run, interrupts);
    // No value comes back only after a signal was seen, which takes a watcher, so the pointer is
    // not null here.
    if (!walkFailures)
        return interrupts->exitStatus();
    switch (request.mode) {
    case Mode::ListFiles:
        return executeListFiles(run, request, *walkFailures);
    case Mode::ListFields:
        return executeListFields(run, request, *walkFailures, interrupts);
    case Mode::Share:
        return executeShare(run, request, *walkFailures, interrupts);
    case Mode::Run:
    case Mode::Merge:
        break;
    }
    return executeRun(run, request, *walkFailures, interrupts);
}

} // namespace corvane
