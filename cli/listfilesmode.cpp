#include "cli/modes.h"

#include "cli/listfile.h"

namespace corvane {

int executeListFiles(const CommandLineRun& run, const Request& request, int walkFailures)
{
    int unlisted = 0;
    for (const QString& entry : run.options.entries) {
        const QByteArray line = listEntry(entry, request.nulSeparated);
        if (line.isEmpty()) {
            ++unlisted;
            std::fprintf(run.err(), "corvane-extract: %s: a name with a line break cannot be listed one per line: use -0\n",
                terminalItem(entry).constData());
            continue;
        }
        std::fwrite(line.constData(), 1, size_t(line.size()), run.out());
    }
    std::fflush(run.out());
    return walkFailures == 0 && unlisted == 0 && !std::ferror(run.out()) ? 0 : 1;
}

} // namespace corvane
