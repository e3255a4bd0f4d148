#pragma once

#include <QByteArray>
#include <QString>

namespace corvane {

/// The platform's path separator.
inline constexpr char16_t kSeparator = u'/';

/// The longest path the system takes, in bytes, its end included (PATH_MAX).
inline constexpr qsizetype kMaxPathBytes = 4096;
/// The longest file name the file systems take, in bytes (NAME_MAX).
inline constexpr qsizetype kMaxNameBytes = 255;

/// The bytes the system knows a path by. Paths are carried inside the program as
/// decodeLocal() text, so a name that is not valid UTF-8 keeps its bytes; every system
/// call takes this form of it.
QByteArray nativePath(QStringView path);

/// A path as the system gave it, in the program's form.
QString pathFromNative(QByteArrayView bytes);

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

} // namespace corvane
