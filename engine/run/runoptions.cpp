/*
 * Gives list entries by 1-based index, and throws Failure for 0 or an index past the end.
 */
#include "engine/run/runoptions.h"

#include "engine/base/failure.h"

namespace corvane {

QString OptionChoices::itemText(int index) const
{
    if (index < 1 || index > options.entries.size())
        throw Failure(QStringLiteral("Index out of bounds"));
    return options.entries[index - 1];
}

} // namespace corvane
