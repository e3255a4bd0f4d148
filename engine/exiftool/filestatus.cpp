/*
 * Reads a file's identity, size and times with a single stat call, and gives times as whole
 * nanoseconds since the epoch.
 */
#include "engine/exiftool/filestatus.h"

#include <sys/stat.h>

#include <ctime>

namespace corvane {

namespace {

constexpr qint64 kNanoseconds = 1000000000;

qint64 nanoseconds(const struct timespec& time)
{
    // The seconds are widened to 64 bits before the multiplication, which a narrower time_t would
    // overflow.
    return qint64(time.tv_sec) * kNanoseconds + time.tv_nsec;
}

} // namespace

bool FileStatus::operator==(const FileStatus& other) const
{
    // The access time stays out because merely reading the file can move it, and an unchanged file
    // would then compare as different.
    return device == other.device && inode == other.inode && size == other.size && modifiedNs == other.modifiedNs
        && changedNs == other.changedNs;
}

std::optional<FileStatus> fileStatus(const QByteArray& path)
{
    struct stat status {};
    if (::stat(path.constData(), &status) != 0)
        return std::nullopt;
    FileStatus file;
    file.device = qint64(status.st_dev);
    file.inode = qint64(status.st_ino);
    file.size = qint64(status.st_size);
    file.modifiedNs = nanoseconds(status.st_mtim);
    file.changedNs = nanoseconds(status.st_ctim);
    file.accessedNs = nanoseconds(status.st_atim);
    return file;
}

qint64 nowNs()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

} // namespace corvane
