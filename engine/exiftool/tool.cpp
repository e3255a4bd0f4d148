/*
 * Runs ExifTool on one file at a time and turns what it leaves behind into a FileReport. deploy()
 * copies the installed tool and a generated configuration into a private temporary folder, and
 * must come before any run, since every path handed out here lies in that folder. runToolOnFile()
 * then builds the command, ToolRunner starts it and waits in an event loop that keeps a progress
 * bar moving, and the output goes through one report file that each run replaces. When no usable
 * report comes back, unreadReason() works out why.
 */
#include "engine/exiftool/tool.h"

#include "engine/base/conversions.h"
#include "engine/base/localtext.h"
#include "engine/base/errors.h"
#include "engine/base/paths.h"
#include "engine/base/textfiles.h"
#include "engine/exiftool/toolconfiguration.h"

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

// A path named in CORVANE_EXIFTOOL is final: when it is not a file the answer is empty and the
// search path is not tried, so deploy() fails with a message instead of running another tool
// unnoticed.
QString installedExifTool()
{
    const QString named = qEnvironmentVariable("CORVANE_EXIFTOOL");
    if (!named.isEmpty())
        return QFileInfo(named).isFile() ? named : QString();
    return QStandardPaths::findExecutable(QStringLiteral("exiftool"));
}

namespace {

// Where the tool keeps the outline of its Composite tags between runs (see
// tool-configuration.pl): the user's cache folder; empty when there is none, and then
// every run loads the modules themselves.
QByteArray outlinePath()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache.isEmpty() ? QByteArray() : nativePath(cache + QStringLiteral("/corvane/exiftool-composites"));
}

// A Perl string literal holding the bytes as they are.
QByteArray perlQuoted(QByteArray bytes)
{
    // Backslashes are doubled first. In the other order the backslash put before a quote would
    // itself be doubled, and the quote would end the literal early. The bytes it's become 'it\'s'.
    bytes.replace('\\', "\\\\").replace('\'', "\\'");
    return '\'' + bytes + '\'';
}

QByteArray toolConfiguration()
{
    // Perl runs the statements in order, so the assignment stands ahead of the configuration text
    // for that text to find the path already set. With no cache folder the path is an empty
    // literal.
    return "$Corvane::Composites::outline = " + perlQuoted(outlinePath()) + ";\n" + kToolConfigurationText;
}

} // namespace

// The environment is copied here, so later changes to this program's own variables do not reach
// the tool, and what deploy() adds to PERL5LIB stays out of this program. An empty path means that
// deploy() looks for the tool itself.
ToolDeployment::ToolDeployment(QString installedTool)
    : m_installed(std::move(installedTool))
    , m_environment(QProcessEnvironment::systemEnvironment())
{
}

namespace {

// The library a tool brings along: "lib" beside it (or beside what a link to it leads
// to) holding ExifTool's module. Empty for a tool that uses the system's.
QString ownLibraryOf(const QString& tool)
{
    // The folder of the path as given is tried before that of the link's target.
    // canonicalFilePath() is empty for a path that does not exist, which the check below passes
    // over.
    for (const QString& path : { tool, QFileInfo(tool).canonicalFilePath() }) {
        const QString library = QFileInfo(path).absolutePath() + QStringLiteral("/lib");
        if (!path.isEmpty() && QFileInfo(library + QStringLiteral("/Image/ExifTool.pm")).isFile())
            return library;
    }
    return {};
}

} // namespace

ToolDeployment::~ToolDeployment() = default;

// Can be called again at no cost: an existing folder is kept, and a tool already copied ends the
// call. After remove() it starts over with a new folder. Throws Failure when the folder cannot be
// made or the tool cannot be read.
void ToolDeployment::deploy()
{
    if (!m_dir) {
        auto dir = std::make_unique<QTemporaryDir>(temporaryRoot() + QStringLiteral("/corvane-XXXXXX"));
        if (!dir->isValid())
            throw Failure(QStringLiteral("Corvane cannot create its private folder in the temporary folder %1 "
                                         "(TEMP): %2. Set TEMP to a folder you can write to.")
                              .arg(temporaryRoot(), dir->errorString()));
        m_dir = std::move(dir);
    }
    if (fileExists(toolPath()))
        return;
    const QString installed = m_installed.isEmpty() ? installedExifTool() : m_installed;
    QFile source(installed);
    if (installed.isEmpty() || !source.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral(
            "ExifTool was not found, and Corvane needs it to read metadata. Install it with "
            "\"sudo apt install libimage-exiftool-perl\", or name its path in CORVANE_EXIFTOOL."));
    // The tool runs as a copy in the private folder, where no "lib" lies beside it any more. Its
    // own library is therefore named in PERL5LIB, ahead of the user's entries, so that its modules
    // win over others of the same name.
    const QString library = ownLibraryOf(installed);
    if (!library.isEmpty()) {
        const QString others = m_environment.value(QStringLiteral("PERL5LIB"));
        m_environment.insert(QStringLiteral("PERL5LIB"), others.isEmpty() ? library : library + u':' + others);
    }
    writeBytesIfMissing(source.readAll(), toolPath());
    // The copy is started as a program, so its owner needs the right to execute it as well as to
    // read it.
    QFile::setPermissions(toolPath(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    writeBytesIfMissing(toolConfiguration(), configPath());
}

void ToolDeployment::remove()
{
    // Destroying the QTemporaryDir deletes the folder with all that is in it. From then on the
    // path methods return empty strings until deploy() is called again.
    m_dir.reset();
}

QString ToolDeployment::folder() const
{
    return m_dir ? m_dir->path() : QString();
}

// Without a private folder there is no path: never one outside it.
QString ToolDeployment::toolPath() const
{
    return m_dir ? folder() + QStringLiteral("/exiftool") : QString();
}

QString ToolDeployment::reportPath() const
{
    return m_dir ? folder() + QStringLiteral("/dump.txt") : QString();
}

QString ToolDeployment::configPath() const
{
    return m_dir ? folder() + QStringLiteral("/corvane.config") : QString();
}

QStringList ToolDeployment::leadingArguments() const
{
    // ExifTool accepts -config only as its first argument, so these must stand before all others.
    // Without a configuration file the list is empty and the tool runs without this one.
    if (!m_dir || !QFileInfo(configPath()).isFile())
        return {};
    return { QStringLiteral("-config"), configPath() };
}

// The bar's value at poll n, or nothing when it should stay. It moves at polls 50, 200, 350 and so
// on, by a tenth of one file's share, and stops one step short of that share's end. For one file
// from 0 the step is 10: poll 200 gives 10, and from poll 1400 on it stays at 90. For four files
// from 25 the step 2.5 rounds to the even 2, so poll 200 gives 27 and the cap is 48. From 20 files
// on the step rounds to 0 and the bar rests at its start.
std::optional<int> progressValueAtPoll(int n, qint32 startValue, qint32 fileCount)
{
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

// The flag is set before the kill so that the wait's condition already holds when the finished
// signal wakes the loop. It acts on a run in progress: runAndWait() clears the flag when it
// starts.
void ToolRunner::abort()
{
    m_abortRequested = true;
    if (m_current && m_current->state() != QProcess::NotRunning)
        m_current->kill();
}

// Returns true once done() holds, and false when the loop ends with a code other than 1, as when
// the program is closing. Code 1 means "look again", so done() is asked after each wake-up, and
// also before the first wait in case the work has already ended.
bool waitWithProgress(QEventLoop& loop, const std::function<bool()>& done, ProgressDisplay* bar,
    const QString& savedText, qint32 startValue, qint32 fileCount, int pollInterval)
{
    int n = 0;
    QTimer poll;
    poll.setInterval(pollInterval);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!bar)
            return;
        // Polls are counted only while there is a bar. The first 49 leave it alone, so a quick run
        // shows no waiting text; poll 50 shows "Please wait.. 0".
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

// Returns the tool's exit code, 1 when it was killed or crashed, or kStartErrorBase plus
// QProcess's error when it did not start. The number alone does not tell these cases apart for
// certain: ask started(), timedOut() and interrupted(), which describe the latest run.
qint32 ToolRunner::runAndWait(const ToolCommand& command, ProgressDisplay* bar,
    const QString& savedText, qint32 startValue, qint32 fileCount)
{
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
    // Declared outside the branch because the child reads it through a pointer while
    // process.start() runs, so it has to live at least that long.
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
    // Nothing is sent to the tool, so its input is closed and a read from it meets the end at once
    // instead of waiting.
    process.closeWriteChannel();

    // Points at a local object so that abort() can reach it from within the event loop, and is
    // cleared as soon as the wait is over.
    m_current = &process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, [&] { loop.exit(1); });
    QObject::connect(&process, &QProcess::readyReadStandardError, &loop,
        [&] { m_standardError += process.readAllStandardError(); });
    // Killing the tool makes it finish, which ends the loop in the usual way. A run past its limit
    // thus counts as timed out, not as interrupted. A limit of 0 or less means none.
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
    m_current = nullptr;

    if (process.state() != QProcess::NotRunning) {
        // The wait was cut short (closing the program ends every event loop): the tool
        // must not outlive it.
        process.kill();
        process.waitForFinished(5000);
    }
    // Takes up what the tool wrote to its error channel after the last signal was handled.
    m_standardError += process.readAllStandardError();
    if (!completed || m_abortRequested)
        m_interrupted = true;
    if (process.exitStatus() == QProcess::CrashExit)
        return 1;
    return process.exitCode();
}

QString timeLimitFailure(int milliseconds, const QString& path)
{
    // Whole seconds, rounded down: 2500 ms is told as 2 s. The path goes in last, because a
    // further arg() would also replace a "%1" standing in a file's name.
    return QStringLiteral("ExifTool took longer than %1 s to read %2 and was stopped").arg(milliseconds / 1000).arg(path);
}

// The tool works in the private folder, where a relative path would lead to the wrong place. An
// absolute one also begins with a slash, so a file named "-x.jpg" is not taken for an option.
// StoredReports builds its keys from this same path.
QString toolArgumentPath(const QString& inputPath)
{
    return absolutePath(inputPath);
}

QString toolStartFailure(const QString& toolPath, const QString& detail)
{
    return QStringLiteral("ExifTool could not be run (%1): %2. Nothing was read. If the temporary folder %3 (TEMP) "
                          "is on a file system mounted noexec, set TEMP to another folder; if CORVANE_EXIFTOOL is "
                          "set, it must name a working ExifTool.")
        .arg(toolPath, detail, temporaryRoot());
}

// Does everything that needs memory or a search of PATH before the fork, so that exec() has
// nothing left to do but the system call.
NativeCommand::NativeCommand(const ToolCommand& command)
{
    const QString program = QFileInfo(command.program).isAbsolute()
        ? command.program
        : QStandardPaths::findExecutable(command.program);
    m_arguments.push_back(nativePath(program));
    for (const QString& argument : command.arguments)
        m_arguments.push_back(encodeLocal(argument));
    // The pointers lead into the byte arrays held by this object, so those must stay alive and
    // unchanged until exec() has run. execve() needs the null at the end of each list.
    for (QByteArray& argument : m_arguments)
        m_argv.push_back(argument.data());
    m_argv.push_back(nullptr);
    if (!command.environment.isEmpty()) {
        for (const QString& entry : command.environment.toStringList())
            m_environment.push_back(encodeLocal(entry));
        for (QByteArray& entry : m_environment)
            m_envp.push_back(entry.data());
        m_envp.push_back(nullptr);
    }
}

// Returns only when execve() failed; the caller must then end the child. With no environment of
// its own the command gets this program's.
void NativeCommand::exec() const
{
    ::execve(m_argv[0], m_argv.data(), m_envp.empty() ? environ : m_envp.data());
}

// Makes the kernel kill the tool when the thread that started it ends, even if this program is
// itself killed. The parent's id is taken before the fork, to compare with in the child. With
// `native` the child replaces itself here, after QProcess has set up its standard streams, and
// never reaches QProcess's own exec.
void endWithParent(QProcess& process, const NativeCommand* native)
{
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent, native] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have gone before the request was made.
        if (::getppid() != parent)
            ::_exit(127);
        // Only calls safe between fork and exec here: the command was built before.
        if (native) {
            native->exec();
            ::_exit(127);
        }
    });
}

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
    struct stat info;
    // An empty answer also stands for a path that stat() cannot reach, so it does not prove that
    // there is a regular file. Links are followed.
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
    // O_NONBLOCK keeps the promise not to wait even if a pipe took the file's place after the
    // stat() above.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

// Empty when the report holds a reading of the file. Otherwise the most telling reason found first
// wins: a folder, then the system's own error, then the tool's message, then a general phrase.
QString unreadReason(const QString& path, const QByteArray& report, const QByteArray& standardError)
{
    static const QRegularExpression openingFailed(QStringLiteral("^Error\\s*: Error opening file\\s*$"),
        QRegularExpression::MultilineOption);
    const bool nothing = report.trimmed().isEmpty();
    // The plain search spares decoding every report for the pattern. The pattern then asks for a
    // whole line of the tag Error, so a comment that merely contains "Error opening file" does not
    // make a file unread.
    if (!nothing && (!report.contains("Error opening file") || !openingFailed.match(QString::fromUtf8(report)).hasMatch()))
        return {};
    if (isFolderPath(path))
        return QStringLiteral("it is a folder");
    const QString system = openError(path);
    if (!system.isEmpty())
        return system;
    // The tool's own word: "Error: File not found - PATH".
    for (const QByteArray& line : standardError.split('\n')) {
        // Skips the seven characters of "Error: " and cuts at the first dash, so "Error: File not
        // found - /a/b.jpg" gives "File not found".
        if (line.startsWith("Error: ")) {
            QString text = decodeLocal(line.mid(7)).trimmed();
            const qsizetype dash = text.indexOf(QStringLiteral(" - "));
            return dash > 0 ? text.left(dash) : text;
        }
    }
    return nothing ? QStringLiteral("ExifTool printed no report") : QStringLiteral("Error opening file");
}

// At most one of present, unread, failure and toolFailure is set in the result; none is set after
// an interruption or when no report file was left. deploy() must have been called, and runs
// sharing a deployment must follow one another, as they write to the same report file.
FileReport runToolOnFile(ToolRunner& runner, const ToolDeployment& deployment,
    const QString& inputPath, ProgressDisplay* bar, qint32 fileCount)
{
    const QString report = deployment.reportPath();
    // Without this the report of the file before could be taken for this one's when the tool
    // leaves none.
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
    command.arguments = deployment.leadingArguments() + QStringList { toolArgumentPath(inputPath) };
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
    // Asked before the report is looked at, since a tool stopped midway may have left part of one.
    if (runner.timedOut()) {
        result.failure = timeLimitFailure(runner.timeLimit(), inputPath);
        return result;
    }
    if (runner.interrupted())
        return result;
    if (QFileInfo(report).isFile()) {
        QFile file(report);
        if (!file.open(QIODevice::ReadOnly))
            throw Failure(QStringLiteral("Cannot read %1: %2").arg(report, file.errorString()));
        const QByteArray bytes = file.readAll();
        result.unread = unreadReason(inputPath, bytes, result.standardError);
        if (result.unread.isEmpty()) {
            result.present = true;
            result.lines = splitLocalLines(bytes);
        }
    }
    return result;
}

} // namespace corvane
