#include "engine/run/sharemerge.h"

#include "engine/base/failure.h"
#include "engine/base/localtext.h"
#include "engine/base/paths.h"
#include "engine/run/jsonlines.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

namespace corvane {

namespace {

// One file's line of a share: its path, and its report as ExifTool gave it (every
// field's report line, or why the file was not read) unless `report` is null. Returns
// what is wrong with the line, or nothing.
QString readFileLine(const QByteArray& line, QString* path, FileReport* report)
{
    FileReport unused;
    const bool checkOnly = !report;
    if (checkOnly)
        report = &unused;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("cannot be read: %1").arg(error.errorString());
    const QJsonObject object = document.object();
    const QJsonValue file = object.value(QStringLiteral("file"));
    const QJsonValue read = object.value(QStringLiteral("read"));
    if (!file.isString() || !read.isBool())
        return QStringLiteral("does not name a file and whether it was read");
    *path = file.toString();
    if (!textFromBase64(object.value(QStringLiteral("file_base64")), path))
        return QStringLiteral("holds a file_base64 that is not base64");
    // A share is written by whoever had it last: its path must be one a list can hold,
    // for a per-file output is named after it.
    if (path->isEmpty())
        return QStringLiteral("names no file");
    if (path->contains(QChar(u'\0')))
        return QStringLiteral("names a file whose name holds a NUL byte, which no file name can");
    for (qsizetype i = 0; i < path->size(); ++i) {
        const char16_t u = path->at(i).unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < path->size() && QChar::isLowSurrogate(path->at(i + 1).unicode()))
            ++i;
        else if (QChar::isSurrogate(u) && !isByteEscapeAt(*path, i))
            return QStringLiteral("names a file whose name holds a lone surrogate, which no file name can");
    }
    *report = FileReport();
    if (!read.toBool()) {
        report->unread = object.value(QStringLiteral("reason")).toString();
        if (!textFromBase64(object.value(QStringLiteral("reason_base64")), &report->unread))
            return QStringLiteral("holds a reason_base64 that is not base64");
        if (report->unread.isEmpty())
            return QStringLiteral("names a file not read, without the reason");
        return {};
    }
    const QJsonValue fields = object.value(QStringLiteral("fields"));
    if (!fields.isArray())
        return QStringLiteral("names a file read, without its fields");
    report->present = true;
    report->lines.append(QString()); // where the tool's version line stood
    // What the reading machine knew of the file; a share of an earlier release has none.
    FileFacts facts;
    const QJsonValue size = object.value(QStringLiteral("size"));
    if (!size.isUndefined()) {
        const double bytes = size.toDouble(-1);
        if (!size.isDouble() || bytes < 0 || bytes > 9007199254740992.0 || bytes != std::floor(bytes))
            return QStringLiteral("holds a size that is not a count of bytes");
        facts.size = qint64(bytes);
    }
    const QJsonValue modified = object.value(QStringLiteral("modified"));
    const QJsonValue toolError = object.value(QStringLiteral("error"));
    if ((!modified.isUndefined() && !modified.isString()) || (!toolError.isUndefined() && !toolError.isString()))
        return QStringLiteral("holds a modified time or an error that is not a string");
    facts.modified = modified.toString();
    facts.error = toolError.toString();
    if (!textFromBase64(object.value(QStringLiteral("error_base64")), &facts.error))
        return QStringLiteral("holds an error_base64 that is not base64");
    report->facts = facts;
    for (const QJsonValue field : fields.toArray()) {
        const QJsonArray parts = field.toArray();
        const bool strings = std::all_of(parts.begin(), parts.end(), [](const QJsonValue& part) { return part.isString(); });
        if (parts.size() < 2 || parts.size() > 4 || !strings)
            return QStringLiteral("holds a field that is not [name, value], [name, value, line] or [name, value, "
                                  "line, line_base64]");
        QString reportText = parts.size() >= 3 ? parts[2].toString() : reportLine(parts[0].toString(), parts[1].toString());
        if (parts.size() == 4 && !textFromBase64(parts[3], &reportText))
            return QStringLiteral("holds a field whose line_base64 is not base64");
        if (!checkOnly)
            report->lines.append(reportText);
    }
    return {};
}

} // namespace

namespace {

// Opens a share for reading: a regular file only. A named pipe, a device or a socket is
// refused at once, never waited on (a pipe from "<(cat ...)" included). Returns the
// descriptor.
int openShare(const QString& path)
{
    const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw Failure(QStringLiteral("Cannot read the share %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        const QString what = S_ISFIFO(info.st_mode) ? QStringLiteral("a pipe (give each share as a file)")
            : S_ISDIR(info.st_mode)                 ? QStringLiteral("a folder")
                                                    : QStringLiteral("a device or a socket");
        throw Failure(QStringLiteral("%1 is not a share: it is %2, not a file.").arg(path, what));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Room for a descriptor per share: the check opens every share, and the merge reads
// each through the descriptor the check opened.
void makeRoomForDescriptors(qsizetype shares)
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    const rlim_t wanted = rlim_t(shares) + 64;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

// A share open for reading, line by line, through one descriptor for the whole merge.
class ShareMerge::Reader {
public:
    explicit Reader(QString path)
        : m_path(std::move(path))
        , m_fd(openShare(m_path))
    {
    }
    ~Reader() { ::close(m_fd); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    const QString& path() const { return m_path; }

    // The next line, its line number `number`, at most kMaxShareLine bytes with its line
    // end: a longer one is refused rather than held. Empty at the end; the last line may
    // lack its line end.
    QByteArray readLine(qint64 number)
    {
        while (true) {
            const qsizetype end = m_buffer.indexOf('\n', m_scanned);
            if (end >= 0) {
                if (end + 1 - m_at > kMaxShareLine)
                    throw tooLong(number);
                return take(end + 1);
            }
            m_scanned = m_buffer.size();
            if (m_buffer.size() - m_at > kMaxShareLine)
                throw tooLong(number);
            if (!fill())
                return take(m_buffer.size());
        }
    }

    // True when nothing follows what was read.
    bool atEnd()
    {
        return m_at == m_buffer.size() && !fill();
    }

    // Back to the first byte, for the merge after the check; the buffer is let go.
    void rewind()
    {
        if (::lseek(m_fd, 0, SEEK_SET) != 0)
            throw Failure(QStringLiteral("Cannot read the share %1 again: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno))));
        m_buffer.clear();
        m_at = 0;
        m_scanned = 0;
    }

private:
    QByteArray take(qsizetype end)
    {
        QByteArray line = m_buffer.sliced(m_at, end - m_at);
        m_at = end;
        m_scanned = end;
        return line;
    }

    // Reads the next piece; false at the end of the file.
    bool fill()
    {
        constexpr qsizetype kPiece = 256 << 10;
        if (m_at > 0) {
            m_buffer.remove(0, m_at);
            m_scanned -= m_at;
            m_at = 0;
        }
        const qsizetype had = m_buffer.size();
        m_buffer.resize(had + kPiece);
        ssize_t n;
        do
            n = ::read(m_fd, m_buffer.data() + had, size_t(kPiece));
        while (n < 0 && errno == EINTR);
        const int error = errno;
        m_buffer.resize(had + std::max<ssize_t>(n, 0));
        if (n < 0)
            throw Failure(QStringLiteral("Cannot read the share %1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(error))));
        return n > 0;
    }

    Failure tooLong(qint64 number) const
    {
        return Failure(QStringLiteral("%1: line %L2 is longer than the %L3 bytes a share's line may hold.")
                           .arg(m_path)
                           .arg(number)
                           .arg(kMaxShareLine));
    }

    QString m_path;
    int m_fd;
    QByteArray m_buffer;
    qsizetype m_at = 0;      // the next line starts here
    qsizetype m_scanned = 0; // no line end before this
};

ShareMerge::ShareMerge(const QStringList& shareFiles, std::function<bool()> interrupted)
    : m_interrupted(std::move(interrupted))
{
    if (shareFiles.isEmpty())
        throw Failure(QStringLiteral("No share to merge."));
    makeRoomForDescriptors(shareFiles.size());
    std::map<int, Part> byShare;
    const Part* first = nullptr;
    for (const QString& path : shareFiles) {
        auto reader = std::make_unique<Reader>(path);
        const std::optional<ShareHeader> header = parseShareHeader(reader->readLine(1));
        reader->rewind(); // no buffer held while the other shares are opened
        if (!header)
            throw Failure(QStringLiteral("%1 is not a share: its first line does not say which share of which list it is.")
                              .arg(path));
        if (first) {
            const ShareHeader& one = first->header;
            if (header->list != one.list || header->files != one.files || header->share.shares != one.share.shares)
                throw Failure(QStringLiteral("%1 is a share of another list than %2.").arg(path, first->path));
            if (header->filter != one.filter)
                throw Failure(QStringLiteral("%1 was read with another filter than %2.").arg(path, first->path));
        }
        const ShareBounds bounds = shareBounds(header->files, header->share);
        if (header->bounds.first != bounds.first || header->bounds.count != bounds.count)
            throw Failure(QStringLiteral("%1 does not hold the files of share %2 of %3 that it names.")
                              .arg(path)
                              .arg(header->share.share)
                              .arg(header->share.shares));
        const auto [at, added] = byShare.emplace(header->share.share, Part { path, std::move(reader), *header, {} });
        if (!added && at->second.path == path)
            throw Failure(QStringLiteral("%1 is given twice.").arg(path));
        if (!added)
            throw Failure(QStringLiteral("%1 and %2 are both share %3 of %4.")
                              .arg(at->second.path, path)
                              .arg(header->share.share)
                              .arg(header->share.shares));
        if (!first)
            first = &at->second;
    }
    const ShareHeader one = first->header;
    for (int k = 1; k <= one.share.shares; ++k) {
        if (!byShare.count(k))
            throw Failure(QStringLiteral("Share %1 of %2 is missing (written as %3.jsonl).")
                              .arg(k)
                              .arg(one.share.shares)
                              .arg(shareOutputName({ k, one.share.shares })));
    }
    m_files = one.files;
    m_filter = one.filter;
    QCryptographicHash list(QCryptographicHash::Sha256);
    for (auto& [share, part] : byShare) {
        checkWhole(part, list);
        m_parts.push_back(std::move(part));
    }
    if (list.result().toHex() != one.list)
        throw Failure(QStringLiteral("The shares do not make up the list they name."));
}

ShareMerge::~ShareMerge() = default;

// Every line of the share is a file's whole line, as many as the share has files, in
// the list's order (the digest of its paths), then the digest of every byte before it,
// and nothing after that. The share's first line has been read.
void ShareMerge::checkWhole(Part& part, QCryptographicHash& list)
{
    Reader& reader = *part.reader;
    reader.rewind();
    QCryptographicHash bytes(QCryptographicHash::Sha256);
    bytes.addData(reader.readLine(1)); // the share's own line
    QCryptographicHash paths(QCryptographicHash::Sha256);
    const int count = part.header.bounds.count;
    QString path;
    for (int lines = 0; lines < count; ++lines) {
        if (m_interrupted && m_interrupted())
            throw Failure(QStringLiteral("The check of the shares was stopped."));
        const QByteArray line = reader.readLine(lines + 2);
        if (!line.endsWith('\n'))
            throw Failure(QStringLiteral("%1 is cut short: it holds %L2 of its %L3 files.").arg(part.path).arg(lines).arg(count));
        const QString wrong = readFileLine(line, &path, nullptr);
        if (!wrong.isEmpty())
            throw Failure(QStringLiteral("%1: line %L2 %3.").arg(part.path).arg(lines + 2).arg(wrong));
        bytes.addData(line);
        addPath(paths, path);
        addPath(list, path);
    }
    part.digest = bytes.result().toHex();
    checkDigestLine(part, reader.readLine(count + 2));
    if (!reader.atEnd())
        throw Failure(QStringLiteral("%1 holds bytes after its last line.").arg(part.path));
    if (paths.result().toHex() != part.header.paths)
        throw Failure(QStringLiteral("%1 does not hold the files of share %2 of %3 that it names.")
                          .arg(part.path)
                          .arg(part.header.share.share)
                          .arg(part.header.share.shares));
    reader.rewind(); // holds no buffer until its merge
}

// The share's last line is the digest of every byte before it, which is part.digest.
void ShareMerge::checkDigestLine(const Part& part, const QByteArray& last)
{
    const int count = part.header.bounds.count;
    if (last.isEmpty())
        throw Failure(QStringLiteral("%1 is cut short: it ends without the digest of its lines.").arg(part.path));
    const QJsonObject digest = QJsonDocument::fromJson(last).object();
    if (!last.endsWith('\n') || digest.contains(QStringLiteral("file")) || !digest.value(QStringLiteral("sha256")).isString())
        throw Failure(QStringLiteral("%1: line %L2 is not the digest of its lines: the share holds more lines than its %L3 "
                                     "files, or is cut short.")
                          .arg(part.path)
                          .arg(count + 2)
                          .arg(count));
    if (digest.value(QStringLiteral("sha256")).toString().toLatin1() != part.digest)
        throw Failure(QStringLiteral("%1 was changed after it was written: its lines do not give the digest of its last "
                                     "line.")
                          .arg(part.path));
}

QString ShareMerge::pathAt(int index)
{
    if (index == m_index + 1)
        readEntry(index);
    return index == m_index ? m_path : QString();
}

// Reads entry `index`, the next in list order, from the share that holds it, through the
// descriptor the check read it with: a share replaced since is not read. The bytes read
// are summed up again, and a share changed in place since its check ends the run at its
// last entry, before that entry is written.
bool ShareMerge::readEntry(int index)
{
    m_index = index;
    m_path.clear();
    m_report = FileReport();
    const auto fail = [&](const QString& why) {
        m_report.toolFailure = why;
        return false;
    };
    while (m_part < m_parts.size() && m_lineInPart >= m_parts[m_part].header.bounds.count) {
        ++m_part;
        m_lineInPart = 0;
    }
    if (m_part >= m_parts.size())
        return fail(QStringLiteral("The shares hold no entry %1.").arg(index));
    Part& part = m_parts[m_part];
    Reader& reader = *part.reader;
    try {
        if (m_lineInPart == 0) {
            reader.rewind();
            m_bytes.reset();
            m_bytes.addData(reader.readLine(1));
        }
        ++m_lineInPart;
        const QByteArray line = reader.readLine(m_lineInPart + 1);
        m_bytes.addData(line);
        const QString wrong = readFileLine(line, &m_path, &m_report);
        if (!wrong.isEmpty())
            return fail(QStringLiteral("%1: line %2 %3.").arg(part.path).arg(m_lineInPart + 1).arg(wrong));
        if (m_lineInPart == part.header.bounds.count) {
            if (m_bytes.result().toHex() != part.digest)
                return fail(QStringLiteral("%1 was changed while it was merged.").arg(part.path));
            part.reader.reset(); // done with it
        }
    } catch (const Failure& failure) {
        return fail(failure.description());
    }
    return true;
}

FileReport ShareMerge::take(int index, const QString& path, ProgressDisplay* bar, qint32 fileCount)
{
    Q_UNUSED(path);
    Q_UNUSED(bar);
    Q_UNUSED(fileCount);
    if (index != m_index)
        readEntry(index);
    return std::exchange(m_report, FileReport());
}

} // namespace corvane
