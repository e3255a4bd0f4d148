#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvane {

/// The most bytes of ExifTool's report of one file that a run keeps. A longer report
/// (a text field of hundreds of megabytes) names its file as not read, with its size,
/// rather than hold it many times over in the outputs' forms.
inline constexpr qsizetype kMaxReportBytes = 16 << 20;

/// What is known of a file read besides its fields: from the file system as it was
/// read, and from ExifTool's report.
struct FileFacts {
    std::optional<qint64> size; ///< in bytes
    QString modified;           ///< the modification time, ISO 8601 in UTC ("2026-12-14T23:41:07Z")
    QString error;              ///< the value of ExifTool's Error line (an empty file, an unknown type)
};

/// The facts of the file at `path` as listed, whose report is `lines`: its size and
/// modification time now, and the report's Error. The size and time are absent when the
/// file cannot be looked at.
FileFacts factsOf(const QString& path, const QStringList& lines);

/// The report of one input file: present or not, and its lines as read.
struct FileReport {
    bool present = false;
    QStringList lines;
    std::optional<FileFacts> facts; ///< where the source knows them (a share); else the run looks
    QByteArray standardError;
    QString failure;     ///< why the file could not be read (time limit, tool ended)
    QString unread;      ///< why the tool could not read the file at all (missing, no rights, a folder)
    QString toolFailure; ///< why the tool cannot run at all: the run cannot go on
};

/// Why the tool did not read `path`, judged from what it printed for it: nothing on
/// standard output (a missing file), or a report that only says the file could not be
/// opened, or a report longer than kMaxReportBytes. Empty when the file was read, even
/// when its report holds an error line (an empty file, an unknown type).
QString unreadReason(const QString& path, const QByteArray& report, const QByteArray& standardError);

/// Why a path names something that is never opened as a file (a named pipe, a socket or
/// a device, which could block the reader or never end); empty for anything else, a
/// missing path included.
QString specialFileReason(const QString& path);

} // namespace corvane
