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

/// Creates an output file anew and returns its open descriptor (write only): whatever
/// stood at the path, an old output or a symbolic link, is removed first, and the file
/// is created exclusively without following links, so a link planted at an output
/// name never leads a write elsewhere. Throws Failure.
int createOutputFile(const QString& path);

/// Writes all the bytes to the descriptor. Throws Failure naming `path`.
void writeAll(int fd, const QByteArray& bytes, const QString& path);

/// One output text file written in pieces through the handle opened when it was
/// created: the name is never opened again while the run writes it.
class TextOutput {
public:
    TextOutput() = default;
    ~TextOutput();
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;

    /// Creates the file anew (createOutputFile). Throws Failure.
    void create(const QString& path);
    /// Appends the text as local 8-bit bytes. Throws Failure.
    void append(const QString& text);
    bool isOpen() const { return m_fd >= 0; }
    void close();

private:
    int m_fd = -1;
    QString m_path;
};

/// Creates the file anew (createOutputFile) and writes the text as given. Throws Failure.
void WriteTextFile(const QString& text, const QString& path);

/// Writes the text into a new or emptied file when index < 2, otherwise appends it.
/// Throws Failure.
void WriteOrAppendTextFile(const QString& text, const QString& path, qint32 index);

} // namespace corvane
