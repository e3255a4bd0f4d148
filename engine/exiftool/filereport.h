#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace corvane {

/// The most bytes of ExifTool's report of one file that a run keeps. A longer report
/// (a text field of hundreds of megabytes) names its file as not read, with its size,
/// rather than hold it many times over in the outputs' forms.
inline constexpr qsizetype kMaxReportBytes = 16 << 20;

/// The report of one input file: present or not, and its lines as read.
struct FileReport {
    bool present = false;
    QStringList lines;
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
