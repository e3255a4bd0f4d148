#pragma once

#include <QByteArray>
#include <QString>

namespace corvane {

// What the file system says and does about paths: the temporary and current folders,
// what a path names, and removing and writing files.

/// The temporary folder: TEMP when set, else the platform's.
QString temporaryRoot();

/// The current folder, in the program's form; empty when it cannot be read.
QString currentFolder();

/// The absolute form of a path, resolved against the current folder now; "." segments
/// are dropped. A path with ".." gets its folder part resolved by the system (a link
/// before ".." leads where the system goes, not where the text suggests), its file
/// name kept as named. Empty stays empty.
QString absolutePath(const QString& path);

/// True when the path names a regular file (following links).
bool isRegularFile(const QString& path);

/// True when the path names a folder (following links).
bool isFolderPath(const QString& path);

/// True when the path names something whose modification time can be read (a folder
/// counts too). Never fails.
bool fileExists(const QString& path);

/// Deletes a file, forcing it when the plain deletion fails. Never fails.
void removeFile(const QString& path);

/// Deletes a file even when it is read-only. Throws Failure.
void forceDeleteFile(const QString& path);

/// Writes the bytes to the path unless something of that name exists. Throws Failure.
void writeBytesIfMissing(const QByteArray& bytes, const QString& path);

} // namespace corvane
