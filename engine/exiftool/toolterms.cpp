/*
 * Holds the wording of the tool's failures and the bounded wait for its short answers, so that
 * callers report and time out alike. The functions keep no state between calls. The start failure
 * message looks up the temporary folder and the user's configuration at the moment it is built.
 */
#include "engine/exiftool/toolterms.h"

#include "engine/base/fileoperations.h"
#include "engine/base/interruptwatcher.h"
#include "engine/base/paths.h"
#include "engine/exiftool/tooldeployment.h"
#include "engine/exiftool/toolidentity.h"

#include <QElapsedTimer>
#include <QProcess>

namespace corvane {

QString timeLimitFailure(int milliseconds, const QString& path)
{
    // Whole seconds only: 1500 ms is told as 1 s. The path is filled in last, so a "%1" inside it
    // stays as it is.
    return QStringLiteral("ExifTool took longer than %1 s to read %2 and was stopped").arg(milliseconds / 1000).arg(path);
}

QString toolArgumentPath(const QString& inputPath)
{
    return absolutePath(inputPath);
}

QString toolStartFailure(const QString& toolPath, const QString& detail)
{
    QString text = QStringLiteral("ExifTool could not be run (%1): %2. Nothing was read. If the temporary folder %3 "
                                  "(TEMP) is on a file system mounted noexec, set TEMP to another folder; if "
                                  "CORVANE_EXIFTOOL is set, it must name a working ExifTool.")
                       .arg(toolPath, detail, temporaryRoot());
    const QString configuration = userConfigurationOf(installedExifTool());
    if (!configuration.isEmpty())
        text += QStringLiteral(" Your ExifTool configuration %1 is loaded by every run of ExifTool: one that waits, "
                               "loops or ends Perl as it loads stops ExifTool too (try once without it).")
                    .arg(configuration);
    return text;
}

bool waitForAnswer(QProcess& process, int milliseconds)
{
    // An interrupt or the end of the time limit is noticed only between slices, so the wait can
    // overrun by about 100 ms.
    constexpr int kSlice = 100;
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning) {
        if (process.waitForFinished(kSlice))
            return true;
        if (process.state() != QProcess::NotRunning && (receivedInterrupt() != 0 || clock.hasExpired(milliseconds))) {
            process.kill();
            process.waitForFinished();
            return false;
        }
    }
    // Reached when the process is no longer running: false only if it never started.
    return process.error() != QProcess::FailedToStart;
}

} // namespace corvane
