#include "engine/exiftool/storedreports.h"

#include "engine/base/localtext.h"
#include "engine/base/paths.h"
#include "engine/exiftool/toolterms.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <ctime>

namespace corvane {

namespace {

constexpr qint64 kNanoseconds = 1000000000;
// A file changed this close to its reading might change again without its times
// showing it (file systems keep times to a second, FAT to two): it is read anew.
constexpr qint64 kRacyNs = 2 * kNanoseconds;

// The report lines that come from the file's status, and which time each shows.
struct TimeLine {
    QStringView name;
    qint64 FileStatus::*time;
};
const TimeLine kTimeLines[] = {
    { u"File Modification Date/Time", &FileStatus::modifiedNs },
    { u"File Access Date/Time", &FileStatus::accessedNs },
    { u"File Inode Change Date/Time", &FileStatus::changedNs },
};

// Where the value of a line "NAME   : VALUE" begins, when the line is of that name.
qsizetype valueStart(const QString& line, QStringView name)
{
    if (!line.startsWith(name))
        return -1;
    qsizetype at = name.size();
    while (at < line.size() && line[at] == u' ')
        ++at;
    return line.mid(at, 2) == u": " ? at + 2 : -1;
}

} // namespace

QString exifToolFileTime(qint64 nanoseconds)
{
    // Whole seconds, as the system's stat gives them to ExifTool.
    qint64 seconds = nanoseconds / kNanoseconds;
    if (nanoseconds % kNanoseconds < 0)
        --seconds;
    const std::time_t time = std::time_t(seconds);
    std::tm local {};
    if (!::localtime_r(&time, &local))
        return {};
    std::tm universal {};
    if (!::gmtime_r(&time, &universal))
        return {};
    // The minutes between the two clocks' faces, a day's wrap counted (ExifTool's
    // GetTimeZone): seconds play no part.
    long minutes = (local.tm_hour * 60L + local.tm_min) - (universal.tm_hour * 60L + universal.tm_min);
    if (local.tm_mday != universal.tm_mday) {
        int universalDay = universal.tm_mday;
        if (std::abs(local.tm_mday - universalDay) != 1)
            universalDay = local.tm_mday - (local.tm_mday == 1 ? 1 : -1);
        minutes += (local.tm_mday - universalDay) * 24L * 60L;
    }
    const char sign = minutes < 0 ? '-' : '+';
    minutes = std::abs(minutes);
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d%c%02ld:%02ld", local.tm_year + 1900,
        local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, sign, minutes / 60, minutes % 60);
    return QString::fromLatin1(text, length);
}

bool showsFileTimes(const QStringList& lines, const FileStatus& status)
{
    for (const QString& line : lines) {
        if (!line.startsWith(u"File "))
            continue;
        for (const TimeLine& timeLine : kTimeLines) {
            const qsizetype at = valueStart(line, timeLine.name);
            if (at >= 0 && QStringView(line).sliced(at) != exifToolFileTime(status.*timeLine.time))
                return false;
        }
    }
    return true;
}

QStringList withFileTimes(QStringList lines, const FileStatus& status)
{
    for (QString& line : lines) {
        if (!line.startsWith(u"File "))
            continue;
        for (const TimeLine& timeLine : kTimeLines) {
            const qsizetype at = valueStart(line, timeLine.name);
            if (at >= 0)
                line = line.left(at) + exifToolFileTime(status.*timeLine.time);
        }
    }
    return lines;
}

StoredReports::StoredReports(std::unique_ptr<ReportSource> reader, std::unique_ptr<ReportStore> store, QByteArray tool, bool reread)
    : m_reader(std::move(reader))
    , m_store(std::move(store))
    , m_tool(std::move(tool))
    , m_reread(reread)
{
}

StoredReports::~StoredReports() = default;

ReportKey StoredReports::keyOf(const Looked& looked) const
{
    const FileStatus& status = *looked.status;
    return { looked.absolute, m_tool, status.device, status.inode, status.size, status.modifiedNs, status.changedNs };
}

// The entry's status just before it is read, and the report kept for it.
StoredReports::Looked& StoredReports::lookUp(int index, const QString& path)
{
    Looked& looked = m_looked[index];
    if (looked.lookedAtNs != 0 && looked.path == path)
        return looked;
    looked = Looked { path, nativePath(toolArgumentPath(path)), std::nullopt, nowNs(), std::nullopt };
    looked.status = fileStatus(looked.absolute);
    if (looked.status && !m_reread)
        looked.kept = m_store->find(keyOf(looked));
    return looked;
}

void StoredReports::prefetch(int from, int last, const std::function<QString(int)>& pathAt)
{
    // The reader reads ahead only what was not kept.
    m_reader->prefetch(from, last, [&](int index) {
        const QString path = pathAt(index);
        if (path.isEmpty())
            return path;
        return lookUp(index, path).kept ? QString() : path;
    });
}

FileReport StoredReports::take(int index, const QString& path, ProgressDisplay* bar, qint32 fileCount)
{
    Looked looked = lookUp(index, path);
    m_looked.erase(index);
    const QByteArray absolute = looked.absolute;
    if (looked.kept) {
        const std::optional<FileStatus> now = fileStatus(absolute);
        if (now && *now == *looked.status) {
            ++m_fromStore;
            FileReport kept;
            kept.present = true;
            kept.lines = withFileTimes(*looked.kept, *now);
            return kept;
        }
        // Changed since it was looked up: read as it is now.
        looked = Looked { path, absolute, now, nowNs(), std::nullopt };
    }
    FileReport report = m_reader->take(index, path, bar, fileCount);
    if (m_reader->interrupted())
        return report;
    keepIfWhole(looked, report);
    if (!report.unread.isEmpty() && !fileStatus(absolute) && errno == ENOENT)
        m_store->forget(absolute);
    return report;
}

// Keeps a report read whole of a file that did not change while it was read and had
// not changed just before, whose date lines are those its status gives.
void StoredReports::keepIfWhole(const Looked& looked, const FileReport& report)
{
    if (!report.present || !report.failure.isEmpty() || !report.unread.isEmpty() || !report.toolFailure.isEmpty()
        || !looked.status)
        return;
    const FileStatus& before = *looked.status;
    if (std::max(before.modifiedNs, before.changedNs) + kRacyNs > looked.lookedAtNs)
        return;
    const std::optional<FileStatus> after = fileStatus(looked.absolute);
    if (!after || !(*after == before) || !showsFileTimes(report.lines, before))
        return;
    m_store->keep(keyOf(looked), report.lines);
}

void StoredReports::finish()
{
    m_reader->finish();
    m_store->flush();
}

void StoredReports::abort()
{
    m_reader->abort();
}

} // namespace corvane
