#pragma once

#include <QStringList>

// What the walk and the file-adding pass share of reading a folder's names.

namespace corvane {

/// Sorts names as listings come: by name without regard to case, ties broken by the
/// exact text.
void sortNames(QStringList& names);
/// True for the "." and ".." entries of a folder.
bool isDotOrDotDot(const char* raw);

} // namespace corvane
