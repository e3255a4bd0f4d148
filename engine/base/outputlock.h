#pragma once

#include <QString>

#include <memory>

namespace corvane {

/// Holds an output file against other runs while this one writes it: a lock file beside
/// the output ("extraction.txt.lock") with the system's lock on it. The system lets go
/// of the lock when the process holding it ends, however it ends, so a lock file left
/// by a run that died (on this host or another), whatever it holds or whoever owns it,
/// never blocks; one held by a live run, however long, does.
class OutputLock {
public:
    ~OutputLock();
    OutputLock(const OutputLock&) = delete;
    OutputLock& operator=(const OutputLock&) = delete;

    /// Locks the output. Throws Failure when another run holds it; nullptr when no lock
    /// can be made there (a folder where the output itself cannot be written: its own
    /// write reports that).
    static std::unique_ptr<OutputLock> acquire(const QString& outputPath);

private:
    OutputLock(int fd, QString path);

    int m_fd;
    QString m_path;
};

} // namespace corvane
