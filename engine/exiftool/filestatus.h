#pragma once

#include <QByteArray>

#include <optional>

namespace corvane {

/// A file's status as a kept report depends on it.
struct FileStatus {
    qint64 device = 0;
    qint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    qint64 accessedNs = 0;
    bool operator==(const FileStatus& other) const; ///< every part but the access time
};

/// The status of the file at `path` (links followed, as ExifTool reads it); none when
/// it cannot be had.
std::optional<FileStatus> fileStatus(const QByteArray& path);

/// The current time, nanoseconds since the epoch.
qint64 nowNs();

} // namespace corvane
