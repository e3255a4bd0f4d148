/*
 * Sets up a private copy of ExifTool in a temporary folder and runs it once per file, turning what
 * it prints into a FileReport. ToolDeployment owns the folder, and with it the one report path
 * that runs share, so deploy() comes before runToolOnFile. RunAndWait sends standard output
 * straight to that report and gathers standard error in memory, while a local event loop keeps the
 * timers and the progress bar going. The runner's flags, not its return value, tell a finished run
 * from one that never started, timed out or was interrupted.
 */
#include "engine/tool.h"

#include "engine/conversions.h"
#include "engine/localtext.h"
#include "engine/errors.h"
#include "engine/paths.h"
#include "engine/textfiles.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

namespace corvane {

QString installedExifTool()
{
    const QString named = qEnvironmentVariable("CORVANE_EXIFTOOL");
    // A path named in the environment settles the matter: when it is not a file the result is
    // empty, and PATH is not searched instead.
    if (!named.isEmpty())
        return QFileInfo(named).isFile() ? named : QString();
    return QStandardPaths::findExecutable(QStringLiteral("exiftool"));
}

QString temporaryRoot()
{
    const QString temp = qEnvironmentVariable("TEMP");
    return temp.isEmpty() ? QDir::tempPath() : temp;
}

namespace {

// Every run of the tool reads this configuration. ExifTool orders some report lines by
// the modules it has loaded so far, so a tool kept running would order them by the
// files it read before. Loading, before the first file, every module that adds
// Composite tags gives each report one order, whatever was read before. The user's
// own ExifTool configuration, which a plain run would read, is read first.
const QByteArray kToolConfiguration = R"(# Written by Corvane for its private copy of ExifTool.
{
    my $home = $ENV{EXIFTOOL_HOME} || $ENV{HOME} || '';
    my $user = "$home/.ExifTool_config";
    do $user if -f $user;
}
foreach my $module (qw(AIFF APE Apple Canon Exif FLAC FLIR FlashPix GPS ID3 IPTC ISO Kodak MPEG MPF MWG
                       Nikon Olympus Panasonic PanasonicRaw Parrot PostScript QuickTime RIFF Ricoh Samsung
                       Sony SonyIDC Vorbis XMP)) {
    eval "require Image::ExifTool::$module";
}
1;
)";

} // namespace

ToolDeployment::ToolDeployment(QString installedTool)
    : m_installed(std::move(installedTool))
{
}

ToolDeployment::~ToolDeployment() = default;

void ToolDeployment::deploy()
{
    if (!m_dir) {
        auto dir = std::make_unique<QTemporaryDir>(temporaryRoot() + QStringLiteral("/corvane-XXXXXX"));
        if (!dir->isValid())
            throw Failure(QStringLiteral("Cannot create a private folder in %1: %2")
                              .arg(temporaryRoot(), dir->errorString()));
        // Kept just once it is valid, so after a failure m_dir is still null and a later deploy()
        // tries again.
        m_dir = std::move(dir);
    }
    if (FileExists(toolPath()))
        return;
    const QString installed = m_installed.isEmpty() ? installedExifTool() : m_installed;
    QFile source(installed);
    if (installed.isEmpty() || !source.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral(
            "ExifTool was not found, and Corvane needs it to read metadata. Install it with "
            "\"sudo apt install libimage-exiftool-perl\", or name its path in CORVANE_EXIFTOOL."));
    WriteBytesIfMissing(source.readAll(), toolPath());
    // The copy is made from bytes alone, so the right to execute has to be given before QProcess
    // can start it.
    QFile::setPermissions(toolPath(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    WriteBytesIfMissing(kToolConfiguration, configPath());
}

void ToolDeployment::remove()
{
    m_dir.reset();
}

QString ToolDeployment::folder() const
{
    return m_dir ? m_dir->path() : QString();
}

QString ToolDeployment::toolPath() const
{
    return folder() + QStringLiteral("/exiftool");
}

QString ToolDeployment::reportPath() const
{
    return folder() + QStringLiteral("/dump.txt");
}

QString ToolDeployment::configPath() const
{
    return folder() + QStringLiteral("/corvane.config");
}

QStringList ToolDeployment::leadingArguments() const
{
    if (!QFileInfo(configPath()).isFile())
        return {};
    // ExifTool heeds -config just as its first argument, so these go before the file's path.
    return { QStringLiteral("-config"), configPath() };
}

std::optional<int> progressValueAtPoll(int n, qint32 startValue, qint32 fileCount)
{
    // The first value comes at poll 50 and the next ones 150 polls apart. For 5 files from value
    // 20, step is 2 and cap is 38: poll 50 gives 20, poll 200 gives 22, and poll 1400 reaches 38,
    // where the value stays. A count of zero or less is turned away before the divisions.
    if (n < 50 || (n - 50) % 150 != 0 || fileCount <= 0)
        return std::nullopt;
    const double step = roundHalfEven(100.0 / fileCount / 10.0);
    const double cap = roundHalfEven(100.0 / fileCount + startValue - step);
    const double candidate = startValue + (n - 50) / 150 * step;
    return static_cast<int>(candidate >= cap ? cap : roundHalfEven(candidate));
}

ToolRunner::ToolRunner() = default;

ToolRunner::~ToolRunner()
{
    abort();
}

void ToolRunner::abort()
{
    m_abortRequested = true;
    // Killing makes the process emit finished, which wakes the loop in RunAndWait; the flag set
    // first makes that run count as interrupted.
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
        bar->setText(savedText + (savedText.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("Please wait.. ")
            + QString::number(n - 50));
        if (const auto value = progressValueAtPoll(n, startValue, fileCount))
            bar->setValue(*value);
    });
    poll.start();
    bool completed = true;
    // The condition is tested before the loop is entered: a process that has already ended would
    // not emit finished again to wake it. Exit code 1 is the wake-up the caller arranges; another
    // code means the loop was ended from outside, and the wait is given up.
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

qint32 ToolRunner::RunAndWait(const ToolCommand& command, int windowStyle, ProgressDisplay* bar,
    const QString& savedText, qint32 startValue, qint32 fileCount)
{
    // No tool ever shows a window here, so the window style has no effect; it stays in
    // the signature for the callers' sake.
    Q_UNUSED(windowStyle);
    // The results of the last run are cleared, so one runner can serve file after file; callers
    // must read standardError() and the flags before the next run.
    m_standardError.clear();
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

    process.start();
    if (!process.waitForStarted(-1))
        return kStartErrorBase + static_cast<qint32>(process.error());
    m_started = true;
    process.closeWriteChannel();

    m_current = &process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, [&] { loop.exit(1); });
    QObject::connect(&process, &QProcess::readyReadStandardError, &loop,
        [&] { m_standardError += process.readAllStandardError(); });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        // The kill ends the process, so the wait itself counts as completed, and this flag is what
        // records the cause.
        m_timedOut = true;
        process.kill();
    });
    if (m_timeLimit > 0)
        limit.start(m_timeLimit);
    const bool completed = waitWithProgress(
        loop, [&] { return process.state() == QProcess::NotRunning || m_abortRequested; }, bar, savedText,
        startValue, fileCount, m_pollInterval);
    limit.stop();
    // The process is a local object: abort() must not reach it through m_current once this call
    // returns.
    m_current = nullptr;

    if (process.state() != QProcess::NotRunning) {
        // The wait was cut short (closing the program ends every event loop): the tool
        // must not outlive it.
        process.kill();
        process.waitForFinished(5000);
    }
    m_standardError += process.readAllStandardError();
    if (!completed || m_abortRequested)
        m_interrupted = true;
    // The exit code means nothing after a crash or a kill, so a plain 1 stands in for it.
    if (process.exitStatus() == QProcess::CrashExit)
        return 1;
    return process.exitCode();
}

QString timeLimitFailure(int milliseconds, const QString& path)
{
    return QStringLiteral("ExifTool took longer than %1 s to read %2 and was stopped").arg(milliseconds / 1000).arg(path);
}

QString toolArgumentPath(const QString& inputPath)
{
    // The tool runs in the deployment folder, where a relative path would lead to the wrong place.
    // An absolute path also starts with a slash, so a file named "-ver" is not taken for an
    // option.
    return inputPath.isEmpty() ? inputPath : QFileInfo(inputPath).absoluteFilePath();
}

FileReport runToolOnFile(ToolRunner& runner, const ToolDeployment& deployment,
    const QString& inputPath, ProgressDisplay* bar, qint32 fileCount)
{
    const QString report = deployment.reportPath();
    // Runs share this path, and a report's presence is what counts as success below, so the one
    // from the file before must go first.
    RemoveFile(report);

    FileReport result;
    const QFileInfo input(inputPath);
    if (input.isDir()) {
        // The tool would read every file of a folder; a folder listed as a file gets
        // an empty report instead.
        result.present = true;
        result.lines.append(QString());
        return result;
    }
    ToolCommand command;
    command.program = deployment.toolPath();
    command.arguments = deployment.leadingArguments() + QStringList { toolArgumentPath(inputPath) };
    command.standardOutputFile = report;
    command.workingDirectory = deployment.folder();
    // Only whether a report was left matters, not the exit code.
    runner.RunAndWait(command, 0, bar, bar ? bar->text() : QString(), bar ? bar->value() : 0, fileCount);
    result.standardError = runner.standardError();
    if (!runner.started()) {
        // Not started: QProcess has already created the report file, but there is no report.
        RemoveFile(report);
        return result;
    }
    // This test and the next come before the report is looked at, since a tool that was stopped
    // may have left part of one there.
    if (runner.timedOut()) {
        result.failure = timeLimitFailure(runner.timeLimit(), inputPath);
        return result;
    }
    if (runner.interrupted())
        return result;
    if (QFileInfo(report).isFile()) {
        result.present = true;
        result.lines = ReadTextFileLines(report);
    }
    return result;
}

} // namespace corvane
