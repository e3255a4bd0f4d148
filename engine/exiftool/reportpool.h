#pragma once

#include "engine/exiftool/reportsource.h"
#include "engine/exiftool/tooldeployment.h"
#include "engine/exiftool/toolrunner.h"
#include "engine/exiftool/toolsession.h"

#include <QObject>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QEventLoop;

namespace corvane {

/// Reads the run's reports ahead with several tool sessions, while the run takes them
/// strictly in list order. A few files per session are read ahead, so memory stays
/// flat however long the list. The files read ahead wait in the pool, in list order,
/// and each goes to whichever session has room for another command: a session on a
/// slower or busier core gets fewer, and none waits for the run to take a file held by
/// another. Paths the batch protocol cannot carry (a line break or carriage return) go
/// through a one-off run with the path as its argument.
class ReportPool : public QObject, public ReportSource {
    Q_OBJECT
public:
    /// `sessions` tool sessions of the deployed tool, each file limited to `timeLimit`
    /// milliseconds (0: none).
    /// `request` goes to the tool before the paths (keptFieldsRequest()).
    ReportPool(const ToolDeployment& deployment, int sessions, int timeLimit, const QStringList& request = {});
    ~ReportPool() override;

    /// Reads ahead from list entry `from` up to `last`, as far as the window allows;
    /// `pathAt` gives an entry's path (empty when it cannot be read).
    void prefetch(int from, int last, const std::function<QString(int)>& pathAt) override;

    /// The report of list entry `index`, whose path is `path`, waiting for it as the
    /// tool wait does (responsive window, "Please wait.." after about five seconds).
    FileReport take(int index, const QString& path, ProgressDisplay* bar, qint32 fileCount) override;

    /// Ends every session the way the tool asks for (-stay_open False).
    void finish() override;
    /// Kills every session; a wait in progress returns at once.
    void abort() override;
    bool interrupted() const override { return m_interrupted; }

    /// How many commands a session holds at most (the one it reads and those queued
    /// behind it, so that it never waits for its next), how many files go in one command
    /// (the tool's start-up work for a command is shared, and each answer wakes the run,
    /// which then takes a session's core for a moment), and how many files per session
    /// are read ahead of the run.
    static constexpr int kDepth = 2;
    static constexpr int kBatch = 6;
    static constexpr int kAhead = 2 * kDepth * kBatch;

    /// True when the batch protocol carries the path unchanged.
    static bool sessionCanCarry(const QString& absolutePath);

private:
    struct Entry {
        QString path;     ///< as listed
        QString absolute; ///< as the tool is given it
        int id = 0;         ///< 0 while it waits in the pool for a session
        bool alone = false; ///< handed back by a session that failed: read one to a command
        bool done = false;
        FileReport report;
    };

    void queue(int index, Entry& entry, bool first);
    void feed();
    void submit(ToolSession* session, const QList<int>& indexes);
    ToolSession* sessionWithRoom();
    void replace(int slot);
    void onDone(int id, const QByteArray& report, const QByteArray& errors);
    void toolBroken(const QString& description);
    void onFailed(ToolSession* session, int id, const QString& description, const QList<ToolSession::Command>& rest);
    Entry* entryForId(int id);

    const ToolDeployment& m_deployment;
    int m_sessionCount;
    int m_timeLimit;
    QStringList m_request;
    std::vector<std::unique_ptr<ToolSession>> m_sessions;
    std::map<int, Entry> m_entries; // by list index
    std::deque<int> m_queued;       // list indexes read ahead, not yet given to a session
    int m_waitingFor = 0;           // the list index the run waits for
    int m_last = 0;                 // the list's last index
    std::map<int, int> m_indexOfId;
    int m_nextId = 1;
    QEventLoop* m_waiting = nullptr;
    bool m_interrupted = false;
    QString m_toolFailure; ///< set once the tool is found unable to run
    ToolRunner m_oneOff;
};

} // namespace corvane
