#pragma once

#include "engine/base/progressdisplay.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QEventLoop;
class QProcess;
class QTemporaryDir;

namespace corvane {

/// The installed ExifTool: the program named by CORVANE_EXIFTOOL, else `exiftool`
/// found on PATH; empty when there is none.
QString installedExifTool();

/// A run's private copy of the tool. The copy lives in a folder of its own inside the
/// temporary folder (owner-only rights, unique name), beside the report file; the
/// whole folder goes when the deployment is removed or destroyed.
class ToolDeployment {
public:
    /// `installedTool` empty: the tool is looked up with installedExifTool().
    explicit ToolDeployment(QString installedTool = {});
    ~ToolDeployment();
    ToolDeployment(const ToolDeployment&) = delete;
    ToolDeployment& operator=(const ToolDeployment&) = delete;

    /// Creates the private folder and copies the tool into it unless it is there.
    /// Throws Failure; the folder exists afterwards even when the copy failed.
    void deploy();

    /// Removes the private folder with everything in it.
    void remove();

    QString folder() const;
    QString toolPath() const;   ///< the copy: <folder>/exiftool
    QString reportPath() const; ///< the report file: <folder>/dump.txt
    /// The configuration every run of the copy reads: <folder>/corvane.config.
    QString configPath() const;
    /// The arguments that come before the file: the configuration.
    QStringList leadingArguments() const;
    /// The environment the copy runs in: Corvane's own, and for a tool that brings its
    /// own library (a "lib" folder beside it), that library first, so that the copy
    /// loads it rather than another release's. Known once deployed.
    const QProcessEnvironment& environment() const { return m_environment; }

private:
    QString m_installed;
    QProcessEnvironment m_environment;
    std::unique_ptr<QTemporaryDir> m_dir;
};

/// A program and its arguments, started directly (never through a shell).
struct ToolCommand {
    QString program;
    QStringList arguments;
    QString standardOutputFile; ///< empty: standard output is discarded
    QString workingDirectory;
    QProcessEnvironment environment; ///< empty: Corvane's own
};

/// The bar's value at poll `n` of a long wait, when that poll moves it: from the 50th
/// poll on, every 150th poll adds a tenth of one file's share, never passing the end of
/// that share (values rounded half to even).
std::optional<int> progressValueAtPoll(int n, qint32 startValue, qint32 fileCount);

/// Runs the tool and waits for it while the window stays responsive.
class ToolRunner {
public:
    static constexpr qint32 kStartErrorBase = -2147221504;

    ToolRunner();
    ~ToolRunner();

    /// Starts the command and waits until it ends, yielding to the window system; every
    /// poll interval (100 ms) counts one poll, and from the 50th poll on the bar shows
    /// "Please wait.. N" and creeps forward. Returns the exit code, or kStartErrorBase
    /// plus the start error's number when the command could not be started. When a
    /// bar is passed its text is put back at the end.
    qint32 runAndWait(const ToolCommand& command, ProgressDisplay* bar,
        const QString& savedText, qint32 startValue, qint32 fileCount);

    /// Kills the running tool, if any; the wait returns at once.
    void abort();

    /// What the tool wrote to its standard error during the last wait.
    const QByteArray& standardError() const { return m_standardError; }
    /// True when the last wait ended without the tool ending (aborted, or the
    /// application quit).
    bool interrupted() const { return m_interrupted; }
    /// True when the last command could be started.
    bool started() const { return m_started; }
    /// Why the last command could not be started.
    const QString& startError() const { return m_startError; }

    /// For tests: the length of one poll.
    void setPollInterval(int milliseconds) { m_pollInterval = milliseconds; }
    /// Kills a tool that runs longer than this (0: no limit).
    void setTimeLimit(int milliseconds) { m_timeLimit = milliseconds; }
    int timeLimit() const { return m_timeLimit; }
    /// True when the last wait ended at the time limit.
    bool timedOut() const { return m_timedOut; }

private:
    QProcess* m_current = nullptr;
    QByteArray m_standardError;
    QString m_startError;
    bool m_interrupted = false;
    bool m_started = false;
    bool m_timedOut = false;
    int m_timeLimit = 0;
    bool m_abortRequested = false;
    int m_pollInterval = 100;
};

/// The report of one input file: present or not, and its lines as read.
struct FileReport {
    bool present = false;
    QStringList lines;
    QByteArray standardError;
    QString failure;     ///< why the file could not be read (time limit, tool ended)
    QString unread;      ///< why the tool could not read the file at all (missing, no rights, a folder)
    QString toolFailure; ///< why the tool cannot run at all: the run cannot go on
};

/// Where a run takes its files' reports from, one file at a time in list order.
class ReportSource {
public:
    virtual ~ReportSource() = default;
    /// Reads ahead from list entry `from` up to `last`, where the source reads ahead;
    /// `pathAt` gives an entry's path (empty when it cannot be read).
    virtual void prefetch(int from, int last, const std::function<QString(int)>& pathAt) = 0;
    /// The report of list entry `index` (1-based), whose path is `path`.
    virtual FileReport take(int index, const QString& path, ProgressDisplay* bar, qint32 fileCount) = 0;
    /// Ends the source's work in order.
    virtual void finish() = 0;
    /// Ends the source's work at once: a wait in progress returns.
    virtual void abort() = 0;
    /// True when a wait was ended from outside.
    virtual bool interrupted() const = 0;
};

/// Why the tool did not read `path`, judged from what it printed for it: nothing on
/// standard output (a missing file), or a report that only says the file could not be
/// opened. Empty when the file was read, even when its report holds an error line (an
/// empty file, an unknown type).
QString unreadReason(const QString& path, const QByteArray& report, const QByteArray& standardError);

/// Why a path names something that is never opened as a file (a named pipe, a socket or
/// a device, which could block the reader or never end); empty for anything else, a
/// missing path included.
QString specialFileReason(const QString& path);

/// The description of a tool that could not be started or did not answer as ExifTool.
QString toolStartFailure(const QString& toolPath, const QString& detail);

/// A command as the system starts it: the very bytes of its program, arguments and
/// environment, made before the process is forked.
class NativeCommand {
public:
    explicit NativeCommand(const ToolCommand& command);
    NativeCommand(const NativeCommand&) = delete; // argv points into its own arrays
    NativeCommand& operator=(const NativeCommand&) = delete;
    /// Replaces the calling (child) process by the command; returns only on failure.
    void exec() const;

private:
    std::vector<QByteArray> m_arguments;
    std::vector<QByteArray> m_environment;
    std::vector<char*> m_argv;
    std::vector<char*> m_envp;
};

/// Makes a child process end when Corvane ends, however it ends; when `native` is
/// given, the child starts that command itself, from its bytes.
void endWithParent(QProcess& process, const NativeCommand* native = nullptr);

/// The most seconds a time limit may be.
inline constexpr int kMaxTimeLimitSeconds = 86400;

/// Waits in a local event loop until `done` holds, while the window stays responsive.
/// The caller's signals wake the loop with loop.exit(1). Every poll interval counts
/// one poll; from the 50th on, the bar shows "Please wait.. N" after the saved text
/// and creeps forward; at the end its text is put back. False when the wait was cut
/// short (the application quit).
bool waitWithProgress(QEventLoop& loop, const std::function<bool()>& done, ProgressDisplay* bar,
    const QString& savedText, qint32 startValue, qint32 fileCount, int pollInterval = 100);

/// Runs the deployed tool on one input file with the path as its only argument (made
/// absolute, so that a name starting with "-" is never read as an option) and reads
/// the report. A folder is not passed to the tool: it gets an empty report.
FileReport runToolOnFile(ToolRunner& runner, const ToolDeployment& deployment,
    const QString& inputPath, ProgressDisplay* bar, qint32 fileCount);

/// The description of a file that ran past the time limit.
QString timeLimitFailure(int milliseconds, const QString& path);

/// The absolute form of an input path, as the tool is given it.
QString toolArgumentPath(const QString& inputPath);

} // namespace corvane
