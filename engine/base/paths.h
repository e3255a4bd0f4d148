#pragma once

#include <QByteArray>
#include <QString>

namespace corvane {

/// The platform's path separator.
inline constexpr char16_t kSeparator = u'/';

/// The bytes the system knows a path by. Paths are carried inside the program as
/// decodeLocal() text, so a name that is not valid UTF-8 keeps its bytes; every system
/// call takes this form of it.
QByteArray nativePath(QStringView path);

/// A path as the system gave it, in the program's form.
QString pathFromNative(QByteArrayView bytes);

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

/// The path without separators at its end ("/a/b//" gives "/a/b"); the root stays "/".
QString withoutTrailingSeparators(QString path);

/// The text after the last separator; the whole text when it holds none.
QString fileNameOf(const QString& path);

/// The text before the last ".", when that dot is at the second position or later;
/// otherwise the name unchanged (".profile" keeps its dot).
QString stripExtension(const QString& name);

/// The text after the last "." anywhere in the path; the whole path when it holds none.
QString extensionOf(const QString& path);

/// Collapses doubled separators: every "//" becomes "/", left to right without
/// overlap; a leading run of separators of any length becomes one.
QString collapseSeparators(const QString& path);

/// Deletes a file, forcing it when the plain deletion fails. Never fails.
void removeFile(const QString& path);

/// Deletes a file even when it is read-only. Throws Failure.
void forceDeleteFile(const QString& path);

/// Writes the bytes to the path unless something of that name exists. Throws Failure.
void writeBytesIfMissing(const QByteArray& bytes, const QString& path);

/// Lets the window system process pending input and repaints. Long work (the run, the
/// folder walk, loading the samples) calls it between its steps; file operations never
/// do, so that no save or removal re-enters the event loop.
void yieldToWindowSystem();

} // namespace corvane
