/*
 * Gives folder names one repeatable order and detects a folder's own and parent entries.
 */
#include "engine/files/foldernames.h"

#include <algorithm>

namespace corvane {

void sortNames(QStringList& names)
{
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        // std::sort is not stable, so exact text settles ties: "A" before "a".
        return folded != 0 ? folded < 0 : a < b;
    });
}

bool isDotOrDotDot(const char* raw)
{
    // Short-circuiting never reads past the terminator; "..a" fails at raw[2].
    return raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0));
}

} // namespace corvane
