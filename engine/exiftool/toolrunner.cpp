/*
 * Runs the tool as a child process on one input file at a time and turns what it leaves behind
 * into a FileReport. runToolOnFile() clears the old report, builds the command from the deployment
 * and hands it to ToolRunner::runAndWait(), which sends standard output straight to the report
 * file and collects standard error in memory. The wait is a local event loop that process, timer
 * and abort() events wake. How the run ended stays in the runner's flags, which runToolOnFile()
 * checks before it reads the report.
 */
#include "engine/exiftool/toolrunner.h"

#include "engine/exiftool/tooldeployment.h"
#include "engine/base/textvalues.h"
#include "engine/base/localtext.h"
#include "engine/base/failure.h"
#include "engine/base/fileoperations.h"
#include "engine/base/outputfile.h"
#include "engine/exiftool/toolconfiguration.h"
#include "engine/exiftool/toolterms.h"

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

std::optional<int> progressValueAtPoll(int n, qint32 startValue, qint32 fileCount)
{
    // With 4 files and a start value of 25, the step is 2.5 rounded to 2 and the cap is 25 + 25 -
    // 2 = 48: poll 50 gives 25, poll 200 gives 27, and from poll 1850 on the value stays at 48.
    // From 20 files up the step rounds to 0, so the bar stands still.
    if (n < 50 || (n - 50) % 150 != 0 || fileCount <= 0)
        return std::nullopt;
    const double step = roundHalfEven(100.0 / fileCount / 10.0);
    const double cap = roundHalfEven(100.0 / fileCount + startValue - step);
    const double candidate = startValue + (n - 50) / 150 * step;
    return static_cast<int>(candidate >= cap ? cap : roundHalfEven(candidate));
}

ToolRunner::ToolRunner(int pollMilliseconds)
    : m_pollInterval(pollMilliseconds)
{
}

ToolRunner::~ToolRunner()
{
    abort();
}

void ToolRunner::abort()
{
    // Set even when nothing runs, but the next runAndWait() clears it, so an abort between two
    // runs does not carry over.
    m_abortRequested = true;
    if (m_current && m_current->state() != QProcess::NotRunning)
        m_current->kill();
}

bool waitWithProgress(QEventLoop& loop, const std::function<bool()>& done, ProgressDisplay* bar,
    const QString& savedText, qint32 startValue, qint32 fileCount, int pollInterval)
{
    int n = 0;
    QTimer poll;
    poll.setInterval(pollInterval);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!bar)
            return;
        ++n;
        if (n < 50)
            return;
        // The count shown starts at 0 on the 50th poll: with the saved text "a.jpg", poll 73 shows
        // "a.jpg, Please wait.. 23".
        bar->setText(savedText + (savedText.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("Please wait.. ")
            + QString::number(n - 50));
        if (const auto value = progressValueAtPoll(n, startValue, fileCount))
            bar->setValue(*value);
    });
    poll.start();
    bool completed = true;
    // The condition is tested before the loop is entered, because an exit(1) sent while the loop
    // is not running is lost. A wake-up only leads to another test; any code other than 1 means
    // the loop was ended from elsewhere.
    while (!done()) {
        if (loop.exec() != 1) {
            completed = false;
            break;
        }
    }
    poll.stop();
    if (bar)
        bar->setText(savedText.isEmpty() ? QStringLiteral("Progress Bar") : savedText);
    return completed;
}

qint32 ToolRunner::runAndWait(const ToolCommand& command, ProgressDisplay* bar,
    const QString& savedText, qint32 startValue, qint32 fileCount)
{
    // The accessors describe the last run only, so each result is reset before anything can fail.
    m_standardError.clear();
    m_startError.clear();
    m_interrupted = false;
    m_started = false;
    m_timedOut = false;
    m_abortRequested = false;

    QProcess process;
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    if (command.standardOutputFile.isEmpty())
        process.setStandardOutputFile(QProcess::nullDevice());
    else
        process.setStandardOutputFile(command.standardOutputFile);
    if (!command.workingDirectory.isEmpty())
        process.setWorkingDirectory(command.workingDirectory);
    if (!command.environment.isEmpty())
        process.setProcessEnvironment(command.environment);

    // An argument holding a byte that is not UTF-8 (a name with a line break, which only
    // an argument can carry, and a Latin-1 letter) is lost in QProcess's UTF-8: such a
    // command is started from its very bytes instead.
    const bool byteArguments = std::any_of(command.arguments.begin(), command.arguments.end(),
        [](const QString& argument) { return holdsByteEscapes(argument); });
    // Lives in the function's scope because endWithParent() is given only a pointer to it, and it
    // must still exist when the process starts.
    std::optional<NativeCommand> native;
    if (byteArguments)
        native.emplace(command);
    endWithParent(process, native ? &*native : nullptr);
    process.start();
    if (!process.waitForStarted(-1)) {
        m_startError = process.errorString();
        return kStartErrorBase + static_cast<qint32>(process.error());
    }
    m_started = true;
    // A tool that reads its standard input meets the end at once instead of waiting for input.
    process.closeWriteChannel();

    m_current = &process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, [&] { loop.exit(1); });
    QObject::connect(&process, &QProcess::readyReadStandardError, &loop,
        [&] { m_standardError += process.readAllStandardError(); });
    // The timer only kills the tool; the finished signal that follows wakes the loop. A timed-out
    // run therefore counts as completed, and timedOut() alone tells it from an ordinary end.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        m_timedOut = true;
        process.kill();
    });
    if (m_timeLimit > 0)
        limit.start(m_timeLimit);
    const bool completed = waitWithProgress(
        loop, [&] { return process.state() == QProcess::NotRunning || m_abortRequested; }, bar, savedText,
        startValue, fileCount, m_pollInterval);
    limit.stop();
    // The process is a local object, so abort() must not find its pointer once this function
    // returns.
    m_current = nullptr;

    if (process.state() != QProcess::NotRunning) {
        // The wait was cut short (closing the program ends every event loop): the tool
        // must not outlive it.
        process.kill();
        process.waitForFinished(5000);
    }
    // Picks up what arrived after the last readyRead signal was handled.
    m_standardError += process.readAllStandardError();
    if (!completed || m_abortRequested)
        m_interrupted = true;
    // A killed or crashed tool has no meaningful exit code, so 1 stands in for it.
    if (process.exitStatus() == QProcess::CrashExit)
        return 1;
    return process.exitCode();
}

FileReport runToolOnFile(ToolRunner& runner, const ToolDeployment& deployment,
    const QString& inputPath, ProgressDisplay* bar, qint32 fileCount, const QStringList& request)
{
    const QString report = deployment.reportPath();
    // A report left by the previous file would otherwise be taken for this one's if the tool wrote
    // none.
    removeFile(report);

    FileReport result;
    if (isFolderPath(inputPath)) {
        // The tool would read every file of a folder: a folder listed as a file is not
        // given to it.
        result.unread = QStringLiteral("it is a folder");
        return result;
    }
    ToolCommand command;
    command.program = deployment.toolPath();
    command.arguments = deployment.leadingArguments() + request + QStringList { toolArgumentPath(inputPath) };
    command.standardOutputFile = report;
    command.workingDirectory = deployment.folder();
    command.environment = deployment.environment();
    // Only whether a report was left matters, not the exit code.
    runner.runAndWait(command, bar, bar ? bar->text() : QString(), bar ? bar->value() : 0, fileCount);
    result.standardError = runner.standardError();
    if (!runner.started()) {
        // Not started: QProcess has already created the report file, but there is no report.
        removeFile(report);
        result.toolFailure = toolStartFailure(command.program, runner.startError());
        return result;
    }
    if (runner.timedOut()) {
        result.failure = timeLimitFailure(runner.timeLimit(), inputPath);
        return result;
    }
    // A report cut off by an abort is not read; the result carries only the standard error.
    if (runner.interrupted())
        return result;
    if (QFileInfo(report).isFile()) {
        QFile file(report);
        if (!file.open(QIODevice::ReadOnly))
            throw Failure(QStringLiteral("Cannot read %1: %2").arg(report, file.errorString()));
        const QByteArray bytes = file.readAll();
        // A non-empty reason leaves the report marked as not present and without lines, even
        // though the file exists.
        result.unread = unreadReason(inputPath, bytes, result.standardError);
        if (result.unread.isEmpty()) {
            result.present = true;
            result.lines = splitLocalLines(bytes);
        }
    }
    return result;
}

QStringList keptFieldsRequest(const QStringList& names)
{
    // Without names no argument is added. The names "Make" and "Model" give two arguments, the
    // second holding "CorvaneKeep=Make", a line break and "Model".
    if (names.isEmpty())
        return {};
    // (read by the tool configuration, which keeps what can give such a line)
    return { QStringLiteral("-userParam"), QStringLiteral("CorvaneKeep=") + names.join(u'\n') };
}

} // namespace corvane
