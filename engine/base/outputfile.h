#pragma once

#include <QString>
#include <QStringList>

namespace corvane {

/// Throws the failure of a write to an output as the system's error `error` tells it;
/// for a full disk, what to do about it (Failure::Kind::NoRoom).
[[noreturn]] void writeFailure(const QString& path, int error);

/// Creates an output file anew and returns its open descriptor (write only): whatever
/// stood at the path, an old output or a symbolic link, is removed first, and the file
/// is created exclusively without following links, so a link planted at an output
/// name never leads a write elsewhere. Throws Failure.
int createOutputFile(const QString& path);

/// The private name an output is written under until it is finished: a hidden name
/// beside it, ".NAME.TAG.part", TAG unique to the run that writes it (a name near 255
/// bytes gives ".corvane-SHA1.TAG.part"). A run that was killed leaves its part behind.
QString stagingPath(const QString& path, const QString& tag);

/// Removes the private names (stagingPath) of the output at `path` that runs which were
/// ended before they finished left behind. Call it only while holding the output's lock
/// (OutputLock): no live run then writes under one of them. Returns how many went.
int removeLeftParts(const QString& path);

/// One output file written in pieces through the handle opened when it was created.
/// A created file is written under a private name of its own (stagingPath, created with
/// O_EXCL, so no other run ever writes into it) and put in place of
/// whatever stood at the path only when it is closed: an earlier result is never lost
/// before the new one is whole. A file that goes without being closed is removed.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    /// Creates the file under its private name (createOutputFile). Throws Failure.
    void create(const QString& path);
    /// Appends the text as local 8-bit bytes. Throws Failure.
    void append(const QString& text);
    /// Appends the bytes. Throws Failure.
    void appendBytes(const QByteArray& bytes);
    bool isOpen() const { return m_fd >= 0; }
    /// The private name the file is written under until it is closed: a library that
    /// writes by name (a database) writes there.
    const QString& privatePath() const { return m_staging; }
    /// Closes the file and puts it in place, its data and then its name synced to the
    /// disk; throws Failure when the system reports that the data could not be written
    /// or the file not put in place, and then removes it.
    void close();
    /// As close(), but where a folder stands at the path, under the first numbered name
    /// beside it where nothing stands ("extraction1.txt" for "extraction.txt"). Returns
    /// the path the file was put at. Throws Failure.
    QString closeUnderFreeName();
    /// Closes and removes what was written; whatever stood at the path stays.
    void discard();

private:
    bool finishData();
    int putInPlace(const QString& path, bool replace);
    [[noreturn]] void failToPutInPlace(const QString& path, int error);
    bool isFolderInTheWay(int error) const;

    int m_fd = -1;
    QString m_path;
    QString m_staging; ///< the private name it is written under
};

/// Creates the file anew (createOutputFile) and writes the text as given. Throws Failure.
void writeTextFile(const QString& text, const QString& path);

/// Makes the folder of an output file, with its parents, when it is missing. Throws
/// Failure.
void ensureFolderOf(const QString& path);

/// Copies a workbook finished under a private name (a library's draft) into the output
/// file, created anew (OutputFile), a piece at a time. Throws Failure.
void copyIntoOutput(const QString& from, const QString& path);

} // namespace corvane
