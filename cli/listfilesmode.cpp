/*
 * Prints the collected entries as a list. A name that cannot be listed is reported and passed
 * over, while a failed print stops at once; either one, or a walk failure, gives 1.
 */
#include "cli/modes.h"

#include "cli/listfile.h"

namespace corvane {

int executeListFiles(CommandLineRun& run, const Request& request, int walkFailures)
{
    int unlisted = 0;
    for (const QString& entry : run.options.entries) {
        const QByteArray line = listEntry(entry, request.nulSeparated);
        if (line.isEmpty()) {
            ++unlisted;
            run.tell(QStringLiteral("%1: a name with a line break cannot be listed one per line: use -0").arg(entry));
            continue;
        }
        if (!run.print(line))
            return 1;
    }
    return walkFailures == 0 && unlisted == 0 ? 0 : 1;
}

} // namespace corvane
