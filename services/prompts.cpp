/*
 * Trims the folder browser's answer so that callers can append their own separator.
 */
#include "services/prompts.h"

#include "engine/base/paths.h"

namespace corvane {

QString pickFolder(Prompts& prompts, const QString& prompt, const QString& initialFolder)
{
    QString folder = prompts.pickFolder(prompt, initialFolder);
    // The size test keeps a lone "/" whole.
    while (folder.size() > 1 && folder.endsWith(kSeparator))
        folder.chop(1);
    return folder;
}

} // namespace corvane
