#include "engine/base/outputlock.h"

#include "engine/base/failure.h"
#include "engine/base/paths.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace corvane {

namespace {

// Opens the lock file without following a link and without waiting on whatever was put
// at its name; -1 when something that is not a lock file stands there (it is removed,
// so that the next try makes a new one) or nothing can be opened (errno says why).
int openLockFile(const QByteArray& native)
{
    int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    // Another user's lock file: a lock needs no right to write.
    if (fd < 0 && errno == EACCES)
        fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // A link, dangling or not, is never a lock of ours.
        if (error == ELOOP && ::unlink(native.constData()) == 0)
            errno = EAGAIN;
        else
            errno = error;
        return -1;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = ::unlink(native.constData()) == 0 ? EAGAIN : EINVAL;
        return -1;
    }
    return fd;
}

// True when the name still leads to the open file: a run that was letting go of its
// lock may have removed the name after it was opened here.
bool stillAtTheName(int fd, const QByteArray& native)
{
    struct stat open, named;
    return ::fstat(fd, &open) == 0 && ::lstat(native.constData(), &named) == 0 && open.st_dev == named.st_dev
        && open.st_ino == named.st_ino;
}

} // namespace

OutputLock::OutputLock(int fd, QString path)
    : m_fd(fd)
    , m_path(std::move(path))
{
}

OutputLock::~OutputLock()
{
    // The name goes while the lock is held, so that no other run locks a file that is
    // no longer there.
    ::unlink(nativePath(m_path).constData());
    ::close(m_fd);
}

std::unique_ptr<OutputLock> OutputLock::acquire(const QString& outputPath)
{
    // The lock stands beside the output: its folder is made now, as the output's own
    // write would make it (a folder that cannot be made is reported by that write).
    QDir().mkpath(QFileInfo(outputPath).path());
    const QString path = outputPath + QStringLiteral(".lock");
    const QByteArray native = nativePath(path);
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int fd = openLockFile(native);
        if (fd < 0) {
            if (errno == EAGAIN)
                continue;
            return nullptr;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                throw Failure(QStringLiteral("%1 is being written by another run. Nothing was written to it; wait for "
                                             "that run to end, or choose another output folder.")
                                  .arg(outputPath));
            return nullptr;
        }
        if (stillAtTheName(fd, native))
            return std::unique_ptr<OutputLock>(new OutputLock(fd, path));
        ::close(fd);
    }
    return nullptr;
}

} // namespace corvane
