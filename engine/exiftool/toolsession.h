#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QQueue>
#include <QTimer>

#include <functional>

namespace corvane {

/// ExifTool kept running in its batch mode (-stay_open True -@ -): one file per
/// command, each ended by a numbered -execute and read back up to the matching
/// {ready N} line. Standard error is drained all the time and tied to its command by
/// a marker written after it. A command that runs past the time limit, or a tool
/// that ends, fails the command being read; the commands queued behind it are handed
/// back, for another session.
class ToolSession : public QObject {
    Q_OBJECT
public:
    struct Command {
        int id = 0;
        QString path; ///< absolute; never holds a line break
    };

    /// `arguments` come before the batch-mode options (the configuration file);
    /// `answerLimit`: how long the tool may take to tell its version when it starts.
    ToolSession(QString program, QStringList arguments, QString workingDirectory, int answerLimit = 15000,
        QObject* parent = nullptr);
    ~ToolSession() override;

    /// The environment the tool runs in (the deployment's: it may name the tool's own
    /// library); by default Corvane's own.
    void setEnvironment(const QProcessEnvironment& environment) { m_process.setProcessEnvironment(environment); }
    /// Arguments the tool takes with every command (its -common_args): options given
    /// before the batch-mode options hold for the first command only.
    void setCommonArguments(const QStringList& arguments) { m_commonArguments = arguments; }
    /// Starts the tool and asks it for its version, which must come back, a plain version
    /// number, within the answer limit before any report counts; false when it cannot be
    /// started (startError() says why).
    bool start();
    const QString& startError() const { return m_startError; }
    void submit(const Command& command) { submit(QList<Command> { command }); }
    /// Several files in one command: the tool's start-up work for a command is done once
    /// for them all, and each file's report is told apart by the "======== PATH" line the
    /// tool prints before it. Each file still gets its own commandDone.
    void submit(const QList<Command>& batch);
    /// How many files are queued.
    int pending() const { return m_pendingFiles; }
    /// How many commands are queued, the one being read included.
    int commandsPending() const { return int(m_queue.size()); }
    bool isAlive() const { return m_process.state() != QProcess::NotRunning && !m_dead; }
    /// The time limit of one command, from the moment the tool starts reading it.
    void setTimeLimit(int milliseconds) { m_timeLimit = milliseconds; }
    /// Asks the tool to end, without waiting.
    void askToEnd();
    /// Asks the tool to end, and kills it when it does not.
    void finish();
    /// Kills the tool at once.
    void kill();

signals:
    void commandDone(int id, const QByteArray& report, const QByteArray& standardError);
    /// A command was read whole and left the queue: the session has room for another.
    void commandFinished();
    /// The command being read failed (time limit, or the tool ended); `rest` are the
    /// commands queued behind it, not read. In a command of several files the file that
    /// failed cannot be told for sure: `id` is 0 and every file not yet answered is in
    /// `rest`, to be read again one to a command.
    void commandFailed(int id, const QString& description, const QList<ToolSession::Command>& rest);
    /// The program did not answer as ExifTool does (it ended at once, or printed no
    /// version): it cannot read any file.
    void toolBroken(const QString& description);

private:
    static void drain(QByteArray& buffer, const QByteArray& marker, bool& done, QByteArray& into);
    void drainOutput();
    void emitWholeFiles(qsizetype count);
    // Splits the head batch's output into the reports of its files: the first `count`.
    QList<QByteArray> reportsOfHead(qsizetype count) const;
    void readOutput();
    void readErrors();
    void completeIfDone();
    void startClock();
    void fail(const std::function<QString(const QString& path)>& description);
    bool readHandshake();
    void breakTool(const QString& detail);

    QString m_program;
    QStringList m_arguments;
    QStringList m_commonArguments;
    QProcess m_process;
    QQueue<QList<Command>> m_queue; // batches; a batch's ready line is numbered by its first file
    int m_pendingFiles = 0;
    qsizetype m_lastHeader = -1;        // the head batch's file whose header came last
    QList<bool> m_answered;             // the head batch's files already answered
    QByteArray m_outBuffer;
    QByteArray m_errBuffer;
    QByteArray m_report;
    QByteArray m_errors;
    bool m_outDone = false;
    bool m_errDone = false;
    bool m_dead = false;
    bool m_verified = false;
    bool m_broken = false;
    bool m_askedToEnd = false;
    QString m_startError;
    int m_timeLimit = 120000;
    int m_answerLimit;
    QTimer m_clock;
    QTimer m_answerClock;
};

} // namespace corvane
