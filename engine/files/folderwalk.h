#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

namespace corvane {

class ErrorReporter;

/// True when a name holds a control character, U+007F to U+009F, "?", or is not
/// faithful text (undecodable bytes).
bool hasUnsafeChars(const QString& name);

/// The regular files the walk found in each folder it listed (by the folder's entry,
/// "/a/b/"), unsorted, for the file-adding pass to use instead of listing again.
using FolderListings = QHash<QString, QStringList>;

/// Walks the folders below the set's entries, breadth-first, and appends them to the
/// set (each entry ends with "/"): the entries' direct subfolders grouped by parent in
/// parent order, then the next level, and so on. Subfolders named unsafely are skipped
/// with everything below them; symbolic links below the walked folders are neither
/// listed nor descended into, and no folder is visited twice. An entry whose folder
/// cannot be listed (no permission, vanished) is removed from the set. Yields to the
/// window system once per examined folder, per subfolder found and per collected
/// folder.
/// `stop`, when given, is asked at every folder: once it holds, the walk ends where it
/// is (the window closing). `listings`, when given, receives every listed folder's files.
void collectSubfolders(QStringList& folderSet, bool recursive, ErrorReporter* reporter,
    const std::function<bool()>& stop = {}, FolderListings* listings = nullptr);

} // namespace corvane
