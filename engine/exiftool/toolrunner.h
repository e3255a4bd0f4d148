#pragma once

#include "engine/base/progressdisplay.h"
#include "engine/exiftool/filereport.h"
#include "engine/exiftool/toolcommand.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QEventLoop;
class QProcess;

namespace corvane {

class ToolDeployment;

/// The bar's value at poll `n` of a long wait, when that poll moves it: from the 50th
/// poll on, every 150th poll adds a tenth of one file's share, never passing the end of
/// that share (values rounded half to even).
std::optional<int> progressValueAtPoll(int n, qint32 startValue, qint32 fileCount);

/// Runs the tool and waits for it while the window stays responsive.
class ToolRunner {
public:
    static constexpr qint32 kStartErrorBase = -2147221504;

    /// `pollMilliseconds`: the length of one poll of the wait.
    explicit ToolRunner(int pollMilliseconds = 100);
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
    int m_pollInterval;
};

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
/// the report. A folder is not passed to the tool: it gets an empty report. `request`
/// goes before the path (keptFieldsRequest()).
FileReport runToolOnFile(ToolRunner& runner, const ToolDeployment& deployment,
    const QString& inputPath, ProgressDisplay* bar, qint32 fileCount, const QStringList& request = {});

/// The arguments by which a filtered run asks the tool for the fields named `names` (as
/// the report names them, without the spaces around them) and no others: the tool still
/// gives the version line and an Error, and may give more lines than asked, never fewer
/// and never in another order. None for no names.
QStringList keptFieldsRequest(const QStringList& names);

} // namespace corvane
