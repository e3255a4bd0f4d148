/*
 * Works out why a file gave no report worth keeping, and collects the facts that go with a report.
 * unreadReason looks at the report's size, then its text, then the file itself, and last at the
 * tool's standard error; the first reason found is returned. File types are told by stat before
 * anything is opened, so that a pipe or device does not hold up the caller. factsOf combines the
 * file's present status with the Error line of the report.
 */
#include "engine/exiftool/filereport.h"

#include "engine/base/textvalues.h"
#include "engine/base/localtext.h"
#include "engine/base/fileoperations.h"
#include "engine/base/paths.h"
#include "engine/base/outputfile.h"
#include "engine/exiftool/filestatus.h"
#include "engine/exiftool/toolconfiguration.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstring>

namespace corvane {

namespace {

QString specialFileReason(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a named pipe (FIFO), not a file");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket, not a file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a file");
    return {};
}

} // namespace

QString specialFileReason(const QString& path)
{
    // stat follows links, so a link to a device is caught too. A path that cannot be looked at
    // gives no reason here.
    struct stat info;
    if (::stat(nativePath(path).constData(), &info) != 0)
        return {};
    return specialFileReason(info.st_mode);
}

namespace {

// The system's reason why a file cannot be opened for reading; empty when it can. Never
// waits: opening a named pipe or a device could block until someone else acts.
QString openError(const QString& path)
{
    const QByteArray native = nativePath(path);
    struct stat info;
    if (::stat(native.constData(), &info) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    const QString special = specialFileReason(info.st_mode);
    if (!special.isEmpty())
        return special;
    // The type was checked a moment earlier and the name may lead elsewhere by now: O_NONBLOCK
    // keeps the open from waiting on a pipe, and O_NOCTTY keeps a terminal from becoming the
    // controlling one.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QString unreadReason(const QString& path, const QByteArray& report, const QByteArray& standardError)
{
    static const QRegularExpression openingFailed(QStringLiteral("^Error\\s*: Error opening file\\s*$"),
        QRegularExpression::MultilineOption);
    // Tested first, so an oversized report is never trimmed, searched or decoded; one of exactly
    // kMaxReportBytes still passes.
    if (report.size() > kMaxReportBytes)
        return QStringLiteral("ExifTool's report of it is %L1 bytes, more than the %L2 a file's report may hold")
            .arg(report.size())
            .arg(kMaxReportBytes);
    const bool nothing = report.trimmed().isEmpty();
    // The plain byte search spares most reports the decoding and the pattern. The pattern then
    // wants the message as a whole line, so the same words inside another field do not count.
    if (!nothing && (!report.contains("Error opening file") || !openingFailed.match(QString::fromUtf8(report)).hasMatch()))
        return {};
    if (isFolderPath(path))
        return QStringLiteral("it is a folder");
    // The file is tried again now, after the tool ran; when it opens without trouble, the tool's
    // own message is used instead.
    const QString system = openError(path);
    if (!system.isEmpty())
        return system;
    // The tool's own word: "Error: File not found - PATH".
    for (const QByteArray& line : standardError.split('\n')) {
        if (line.startsWith("Error: ")) {
            QString text = decodeLocal(line.mid(7)).trimmed();
            // Cutting at the first " - " drops the path: "File not found - /a/b" becomes "File not
            // found".
            const qsizetype dash = text.indexOf(QStringLiteral(" - "));
            return dash > 0 ? text.left(dash) : text;
        }
    }
    return nothing ? QStringLiteral("ExifTool printed no report") : QStringLiteral("Error opening file");
}

} // namespace corvane

namespace corvane {

FileFacts factsOf(const QString& path, const QStringList& lines)
{
    FileFacts facts;
    if (const std::optional<FileStatus> status = fileStatus(nativePath(path))) {
        facts.size = status->size;
        // Nanoseconds become milliseconds, and ISODate then leaves out the fraction: 1500000000 ns
        // gives "1970-01-01T00:00:01Z".
        facts.modified = QDateTime::fromMSecsSinceEpoch(status->modifiedNs / 1000000, Qt::UTC).toString(Qt::ISODate);
    }
    for (const QString& line : lines) {
        const qsizetype colon = line.indexOf(QStringLiteral(": "));
        // Trimming removes the padding before the colon, so "Error     : File is empty" matches
        // and gives "File is empty". The first such line wins.
        if (colon > 0 && QStringView(line).left(colon).trimmed() == u"Error") {
            facts.error = line.mid(colon + 2);
            break;
        }
    }
    return facts;
}

} // namespace corvane
