/*
 * Reads the given paths as shares and passes them to executeRun() as the source of an ordinary
 * run. The filter the shares were read with becomes the run's filter; a different one on the
 * command line is bad usage, the same one is accepted.
 */
#include "cli/modes.h"

#include "engine/base/failure.h"
#include "engine/base/fileoperations.h"
#include "engine/base/interruptwatcher.h"
#include "engine/run/sharemerge.h"

namespace corvane {

int executeMerge(CommandLineRun& run, const Request& given, InterruptWatcher* interrupts)
{
    std::unique_ptr<ShareMerge> merge;
    try {
        QStringList files;
        for (const QString& path : given.paths)
            files.append(absolutePath(path));
        merge = std::make_unique<ShareMerge>(files, [interrupts] { return interrupts && interrupts->signalNumber() != 0; });
    } catch (const Failure& failure) {
        if (interrupts && interrupts->signalNumber() != 0)
            return interrupts->exitStatus();
        run.tell(failure.description(), "Nothing was written.\n");
        return 1;
    }
    Request request = given;
    RunOptions& options = request.options;
    if (const std::optional<QString>& filter = merge->filter()) {
        if (options.filterTicked && options.filter != *filter)
            return usageError(run, QStringLiteral("the shares were read with the filter \"%1\": --filter does not go with them").arg(*filter));
        options.filterTicked = true;
        options.filter = *filter;
    }
    run.options = options;
    // Taken before the move below, which leaves merge null. The object itself stays where it is,
    // so the run can read its list from it while the setting owns it.
    run.merge = merge.get();
    RunSetting setting;
    setting.source = std::move(merge);
    return executeRun(run, request, 0, interrupts, std::move(setting));
}

} // namespace corvane
