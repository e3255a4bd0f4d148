#include "cli/modes.h"

#include "cli/listfile.h"
#include "engine/base/errorreporter.h"
#include "engine/base/failure.h"
#include "engine/base/fileoperations.h"
#include "engine/base/interruptwatcher.h"
#include "engine/base/paths.h"
#include "engine/files/fileadding.h"
#include "engine/files/folderwalk.h"

namespace corvane {

std::optional<int> collectEntries(const Request& request, CommandLineRun& run, InterruptWatcher* interrupts)
{
    int walkFailures = 0;
    CountingReporter walkReporter(run, walkFailures);
    const auto interrupted = [&] { return interrupts && interrupts->signalNumber() != 0; };
    if (!request.filesFrom.isEmpty()) {
        // Each entry as listed, even one that names nothing here: the run names it as
        // not read, and every machine splits the same list the same way.
        try {
            ListFile list(request.filesFrom, request.nulSeparated, interrupted);
            QString entry;
            while (list.next(&entry)) {
                run.options.entries.append(entry);
                if (interrupted())
                    return std::nullopt;
            }
        } catch (const Failure& failure) {
            if (interrupted())
                return std::nullopt;
            run.reportError(failure.description());
            ++walkFailures;
        }
        return walkFailures;
    }
    // Every path is made absolute now, against the folder the command was started in:
    // the tool runs elsewhere.
    for (const QString& given : request.paths) {
        const QString path = absolutePath(given);
        if (isFolderPath(path)) {
            QStringList set { withoutTrailingSeparators(path) + kSeparator };
            FolderListings listings;
            collectSubfolders(set, true, &walkReporter, interrupted, &listings);
            run.options.entries += fileAddingPass(set, QStringLiteral("*.") + request.extension, &listings);
        } else if (fileExists(path)) {
            run.options.entries.append(path);
        } else {
            ++walkFailures;
            run.tell(QStringLiteral("%1: no such file or folder").arg(given));
        }
        if (interrupted())
            return std::nullopt;
    }
    return walkFailures;
}

} // namespace corvane
