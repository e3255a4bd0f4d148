#pragma once

#include <QString>
#include <QStringList>

namespace corvane {

/// The lines of local 8-bit text, without their CR LF or LF ends; empty text gives one
/// empty line.
QStringList splitLocalLines(const QByteArray& bytes);

/// The lines of a local 8-bit text file, without their CR LF or LF ends; an empty file
/// gives one empty line. Throws Failure when the file cannot be read.
QStringList ReadTextFileLines(const QString& path);

/// Creates or empties the file and writes the text as given. Throws Failure.
void WriteTextFile(const QString& text, const QString& path);

/// Writes the text into a new or emptied file when index < 2, otherwise appends it.
/// Throws Failure.
void WriteOrAppendTextFile(const QString& text, const QString& path, qint32 index);

} // namespace corvane
