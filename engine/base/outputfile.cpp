#include "engine/base/outputfile.h"

#include "engine/base/failure.h"
#include "engine/base/localtext.h"
#include "engine/base/paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace corvane {

void writeFailure(const QString& path, int error)
{
    QString text = QStringLiteral("Cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
    const Failure::Kind kind = writeFailureKind(error);
    if (kind == Failure::Kind::NoRoom)
        text += error == EROFS ? QStringLiteral(". Choose an output folder on a disk that can be written to.")
                               : QStringLiteral(". The disk is full: free some space, or choose an output folder on "
                                                "another disk.");
    throw Failure(text, kind);
}

int createOutputFile(const QString& path)
{
    const QByteArray native = nativePath(path);
    // Another process may put something at the name between the removal and the
    // creation: try again a few times, never writing through what it put there.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (::unlink(native.constData()) != 0 && errno != ENOENT) {
            const int error = errno;
            struct stat info;
            if (::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode))
                throw Failure(QStringLiteral("Cannot write %1: a folder of that name exists").arg(path),
                    Failure::Kind::NameInUse);
            writeFailure(path, error);
        }
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            writeFailure(path, errno);
    }
    writeFailure(path, EEXIST);
}

QString stagingPath(const QString& path, const QString& tag)
{
    const qsizetype slash = path.lastIndexOf(kSeparator);
    const QString folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    const QString end = u'.' + tag + QStringLiteral(".part");
    // A name near the system's limit of 255 bytes has no room for the additions.
    constexpr qsizetype kNameMax = 255;
    if (1 + nativePath(name).size() + nativePath(end).size() <= kNameMax)
        return folder + u'.' + name + end;
    const QByteArray digest = QCryptographicHash::hash(nativePath(name), QCryptographicHash::Sha1).toHex();
    return folder + QStringLiteral(".corvane-") + QString::fromLatin1(digest) + end;
}

int removeLeftParts(const QString& path)
{
    // A part's name is stagingPath(path, TAG), TAG twelve hexadecimal digits; names are
    // compared as the system's bytes.
    const QString sample = stagingPath(path, QStringLiteral("000000000000"));
    const QByteArray folder = nativePath(QFileInfo(sample).path());
    const QByteArray shape = nativePath(fileNameOf(sample));
    const QByteArray prefix = shape.left(shape.size() - 17); // before "TAG.part"
    DIR* listing = ::opendir(folder.constData());
    if (!listing)
        return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name.size() != shape.size() || !name.startsWith(prefix) || !name.endsWith(".part"))
            continue;
        const QByteArray tag = name.mid(prefix.size(), 12);
        const bool hex = std::all_of(tag.begin(), tag.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
        if (hex && ::unlinkat(::dirfd(listing), name.constData(), 0) == 0)
            ++removed;
    }
    ::closedir(listing);
    return removed;
}

namespace {

// Waits until the file's data are on the disk (fdatasync does not wait for the times,
// which a crash may lose without harm).
bool syncFile(int fd)
{
    while (::fdatasync(fd) != 0) {
        if (errno != EINTR)
            return errno == EINVAL; // (a file that cannot be synced, such as a pipe)
    }
    return true;
}

// Waits until the folder's list of names, with a name just put in it, is on the disk.
bool syncFolderOf(const QString& path)
{
    const int folder = ::open(nativePath(QFileInfo(path).path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return true; // (a folder that cannot be opened for reading keeps its names as the system does)
    const bool synced = syncFile(folder);
    const int error = errno;
    ::close(folder);
    errno = error;
    return synced;
}

void writeAll(int fd, const QByteArray& bytes, const QString& path)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            writeFailure(path, errno);
        }
        done += n;
    }
}

} // namespace

OutputFile::~OutputFile()
{
    discard();
}

void OutputFile::create(const QString& path)
{
    discard();
    m_path = path;
    // The private name is this run's alone: created with O_EXCL under a random tag, so
    // two runs that write the same output (even without a lock between them, as when
    // another user's lock file stands in a shared folder) never write into one file.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString tag = QString::number(QRandomGenerator::system()->generate64() & 0xFFFFFFFFFFFFull, 16)
                                .rightJustified(12, u'0');
        const QString staging = stagingPath(path, tag);
        const int fd = ::open(nativePath(staging).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_fd = fd;
            m_staging = staging;
            return;
        }
        if (errno == EEXIST)
            continue;
        // Told by the output's own name: the private one means nothing to the user.
        const int error = errno;
        struct stat info;
        if (::stat(nativePath(path).constData(), &info) == 0 && S_ISDIR(info.st_mode))
            throw Failure(QStringLiteral("Cannot write %1: a folder of that name exists").arg(path), Failure::Kind::NameInUse);
        writeFailure(path, error);
    }
    writeFailure(path, EEXIST);
}

void OutputFile::append(const QString& text)
{
    appendBytes(encodeLocal(text));
}

void OutputFile::appendBytes(const QByteArray& bytes)
{
    if (m_fd < 0)
        throw Failure(QStringLiteral("Cannot write %1: the file is not open").arg(m_path));
    writeAll(m_fd, bytes, m_path);
}

// The file's data reach the disk before its name takes the place of the earlier
// output, and the new name reaches it after: a crash or a power cut at any moment
// leaves the earlier output or the whole new one, never an empty or partial file.
void OutputFile::close()
{
    if (!finishData())
        return;
    const int error = putInPlace(m_path, true);
    if (error != 0)
        failToPutInPlace(m_path, error);
}

QString OutputFile::closeUnderFreeName()
{
    if (!finishData())
        return m_path;
    const int error = putInPlace(m_path, true);
    if (error == 0)
        return m_path;
    if (!isFolderInTheWay(error))
        failToPutInPlace(m_path, error);
    // Numbered names beside it, none of them taking the place of a file that is there.
    const QString stem = stripExtension(m_path);
    const QString extension = m_path.mid(stem.size());
    constexpr int kTries = 100;
    for (int n = 1; n <= kTries; ++n) {
        const QString candidate = stem + QString::number(n) + extension;
        const int again = putInPlace(candidate, false);
        if (again == 0)
            return candidate;
        if (again != EEXIST && !isFolderInTheWay(again))
            failToPutInPlace(candidate, again);
    }
    failToPutInPlace(m_path, error);
}

// Syncs and closes the file written; false when there was none to close. Throws
// Failure, the file removed, when its data could not be written.
bool OutputFile::finishData()
{
    if (m_fd < 0)
        return false;
    const int fd = std::exchange(m_fd, -1);
    int error = syncFile(fd) ? 0 : errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        discard();
        writeFailure(m_path, error);
    }
    return true;
}

// Renames the file written to `path` (over what stands there, or only where nothing
// does) and syncs the folder; the system's error, or 0.
int OutputFile::putInPlace(const QString& path, bool replace)
{
    if (m_staging.isEmpty())
        return 0;
    const QByteArray from = nativePath(m_staging);
    const QByteArray to = nativePath(path);
    const int renamed = replace ? ::rename(from.constData(), to.constData())
                                : ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    if (renamed != 0)
        return errno;
    m_staging.clear();
    return syncFolderOf(path) ? 0 : errno;
}

void OutputFile::failToPutInPlace(const QString& path, int error)
{
    discard();
    if (isFolderInTheWay(error))
        throw Failure(QStringLiteral("Cannot write %1: a folder of that name exists").arg(path), Failure::Kind::NameInUse);
    writeFailure(path, error);
}

bool OutputFile::isFolderInTheWay(int error) const
{
    return error == EISDIR || error == ENOTEMPTY || error == EEXIST;
}

void OutputFile::discard()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (!m_staging.isEmpty())
        ::unlink(nativePath(std::exchange(m_staging, QString())).constData());
}

void writeTextFile(const QString& text, const QString& path)
{
    OutputFile file;
    file.create(path);
    file.append(text);
    file.close();
}

void copyIntoOutput(const QString& from, const QString& path)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Cannot save the workbook %1: %2").arg(path, source.errorString()));
    OutputFile file;
    file.create(path);
    constexpr qint64 kPiece = 1 << 20;
    while (!source.atEnd()) {
        const QByteArray piece = source.read(kPiece);
        if (piece.isEmpty() && source.error() != QFileDevice::NoError)
            throw Failure(QStringLiteral("Cannot save the workbook %1: %2").arg(path, source.errorString()));
        file.appendBytes(piece);
    }
    file.close();
}

void ensureFolderOf(const QString& path)
{
    const QString folder = QFileInfo(path).path();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw Failure(QStringLiteral("Cannot create the output folder %1").arg(folder));
}

} // namespace corvane
