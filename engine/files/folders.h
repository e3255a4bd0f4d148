#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

namespace corvane {

/// The names of the regular files directly inside `folder` that match the wildcard
/// pattern, hidden ones included, sorted by name without regard to case (ties by the
/// exact text). In the pattern "*" is any run of characters and "?" any one character,
/// letters are compared without regard to case, and a pattern ending in ".*" also
/// matches names without a dot ("*.*" matches every name).
QStringList listFolderFiles(const QString& folder, const QString& pattern);

/// True when a name holds a control character, U+007F to U+009F, "?", or is not
/// faithful text (undecodable bytes).
bool hasUnsafeChars(const QString& name);

class ErrorReporter;

/// Walks the folders below the set's entries, breadth-first, and appends them to the
/// set (each entry ends with "/"): the entries' direct subfolders grouped by parent in
/// parent order, then the next level, and so on. Subfolders named unsafely are skipped
/// with everything below them; symbolic links below the walked folders are neither
/// listed nor descended into, and no folder is visited twice. An entry whose folder
/// cannot be listed (no permission, vanished) is removed from the set. Yields to the
/// window system once per examined folder, per subfolder found and per collected
/// folder.
/// The regular files the walk found in each folder it listed (by the folder's entry,
/// "/a/b/"), unsorted, for the file-adding pass to use instead of listing again.
using FolderListings = QHash<QString, QStringList>;

/// `stop`, when given, is asked at every folder: once it holds, the walk ends where it
/// is (the window closing). `listings`, when given, receives every listed folder's files.
void collectSubfolders(QStringList& folderSet, bool recursive, ErrorReporter* reporter,
    const std::function<bool()>& stop = {}, FolderListings* listings = nullptr);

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
