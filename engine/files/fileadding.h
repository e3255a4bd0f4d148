#pragma once

#include "engine/files/folderwalk.h"

#include <QString>
#include <QStringList>

namespace corvane {

/// The names of the regular files directly inside `folder` that match the wildcard
/// pattern, hidden ones included, sorted by name without regard to case (ties by the
/// exact text). In the pattern "*" is any run of characters and "?" any one character,
/// letters are compared without regard to case, and a pattern ending in ".*" also
/// matches names without a dot ("*.*" matches every name).
QStringList listFolderFiles(const QString& folder, const QString& pattern);

/// The entries the file-adding pass appends for a walked folder set: for each folder,
/// the names matching the pattern in listing order, except names starting with "~"
/// and files whose attribute value is exactly hidden + archive (34); the doubled
/// separator after the root folder is repaired.
/// `listings` from the walk spare listing each folder again.
QStringList fileAddingPass(const QStringList& folderSet, const QString& pattern,
    const FolderListings* listings = nullptr);

/// Repairs the doubled separator that the root folder leaves at the start of a path.
QString repairRoot(const QString& path);

} // namespace corvane
