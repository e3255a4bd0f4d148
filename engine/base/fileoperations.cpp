#include "engine/base/fileoperations.h"

#include "engine/base/failure.h"
#include "engine/base/localtext.h"
#include "engine/base/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace corvane {

QString temporaryRoot()
{
    const QString temp = qEnvironmentVariable("TEMP");
    return temp.isEmpty() ? QDir::tempPath() : temp;
}

QString currentFolder()
{
    std::vector<char> buffer(4096);
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
    return pathFromNative(QByteArrayView(buffer.data()));
}

QString absolutePath(const QString& path)
{
    if (path.isEmpty())
        return path;
    QString absolute = path.startsWith(kSeparator) ? path : currentFolder() + kSeparator + path;
    // "a/./b" and "a/." name the same as "a/b" and "a" on every system.
    while (absolute.contains(QStringLiteral("/./")))
        absolute.replace(QStringLiteral("/./"), QStringLiteral("/"));
    if (absolute.endsWith(QStringLiteral("/.")))
        absolute.chop(2);
    if (absolute.isEmpty())
        absolute = QChar(kSeparator);
    absolute = collapseSeparators(absolute);
    // "a/../b" names what the system finds there, which a link before ".." can move:
    // the folder part is resolved by the system, the file name stays as named.
    if (absolute.contains(QStringLiteral("/../")) || absolute.endsWith(QStringLiteral("/.."))) {
        const qsizetype slash = absolute.lastIndexOf(kSeparator);
        const QString name = absolute.mid(slash + 1);
        const QString folder = name == u".." ? absolute : absolute.left(std::max<qsizetype>(slash, 1));
        char* resolved = ::realpath(nativePath(folder).constData(), nullptr);
        if (resolved) {
            const QString real = pathFromNative(QByteArrayView(resolved));
            std::free(resolved);
            if (name == u"..")
                return real;
            return real == u"/" ? real + name : real + kSeparator + name;
        }
    }
    return absolute;
}

namespace {

bool statPath(const QString& path, struct stat* info)
{
    return !path.isEmpty() && ::stat(nativePath(path).constData(), info) == 0;
}

} // namespace

bool isRegularFile(const QString& path)
{
    struct stat info;
    return statPath(path, &info) && S_ISREG(info.st_mode);
}

bool isFolderPath(const QString& path)
{
    struct stat info;
    return statPath(path, &info) && S_ISDIR(info.st_mode);
}

bool fileExists(const QString& path)
{
    struct stat info;
    return statPath(path, &info);
}

void removeFile(const QString& path)
{
    if (path.isEmpty() || ::unlink(nativePath(path).constData()) == 0 || errno == ENOENT)
        return;
    try {
        forceDeleteFile(path);
    } catch (const Failure&) {
        // A file that cannot be deleted stays; the callers do not report it.
    }
}

void forceDeleteFile(const QString& path)
{
    const QByteArray native = nativePath(path);
    struct stat info;
    if (::lstat(native.constData(), &info) != 0 || S_ISDIR(info.st_mode))
        throw Failure(QStringLiteral("File not found: %1").arg(path));
    if (!S_ISLNK(info.st_mode))
        ::chmod(native.constData(), info.st_mode | S_IWUSR);
    if (::unlink(native.constData()) != 0)
        throw Failure(QStringLiteral("Cannot delete %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
}

void writeBytesIfMissing(const QByteArray& bytes, const QString& path)
{
    if (fileExists(path))
        return;
    const QByteArray native = nativePath(path);
    const auto fail = [&](int error) {
        return Failure(QStringLiteral("Cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))),
            writeFailureKind(error));
    };
    // O_EXCL: a file that appears between the test and the open is never overwritten,
    // nor a link followed.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw fail(errno);
    // The system says why a write fell short (a full disk is "No space left on device").
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(native.constData());
            throw fail(error);
        }
        done += n;
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(native.constData());
        throw fail(error);
    }
}

} // namespace corvane
