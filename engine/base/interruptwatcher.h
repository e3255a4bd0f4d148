#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace corvane {

/// Turns SIGINT, SIGTERM and SIGHUP into a Qt signal, delivered by the event loop, so a
/// run can end its tool sessions and remove its private folder before the program
/// exits. A signal ignored at start (nohup) stays ignored, and SIGPIPE is ignored. The
/// previous handlers come back when the watcher goes. One watcher at a time.
class InterruptWatcher : public QObject {
    Q_OBJECT
public:
    explicit InterruptWatcher(QObject* parent = nullptr);
    ~InterruptWatcher() override;

    /// The last signal received, 0 before any: known at once, before the event loop
    /// delivers interrupted().
    int signalNumber() const;
    /// The exit status that tells the signal: 128 + its number (130, 143, 129).
    int exitStatus() const { return signalNumber() ? 128 + signalNumber() : 0; }

signals:
    void interrupted(int signalNumber);

private:
    void readSignal();

    int m_signal = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

/// The last signal a watcher received, 0 before any: a wait that does not go back to
/// the event loop (a child process asked a question) asks for it, to end at once.
int receivedInterrupt();

} // namespace corvane
