#pragma once

#include "engine/run/runview.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <cstdio>

namespace corvane {

/// The terminal: every line corvane-extract prints goes through here. Results (the
/// run's message, lists, usage) go to standard output; problems, the files not read and
/// the progress line to standard error, each problem on a line of its own that begins
/// "corvane-extract: ".
class TerminalView : public RunView {
public:
    TerminalView(std::FILE* out, std::FILE* err, bool terminal)
        : m_out(out)
        , m_err(err)
        , m_terminal(terminal)
    {
    }

    /// Writes the bytes to standard output as they are. False once a write failed.
    bool print(const QByteArray& bytes);
    /// Tells a problem on standard error: "corvane-extract: PROBLEM", the problem kept
    /// to its line, then `after` as it is.
    void tell(const QString& problem, const QByteArray& after = {});

    ProgressDisplay* progressBar() override { return nullptr; }
    void setBusy(bool) override { }
    void showMessage(const QString& text) override;
    void reportError(const QString& text) override;
    void fileNotRead(const QString& path, const QString& reason) override;
    void fileStarted(int index, int count) override;

private:
    void endProgressLine();

    std::FILE* m_out;
    std::FILE* m_err;
    bool m_terminal;
    bool m_lineOpen = false;
    int m_count = 0;
    QElapsedTimer m_clock;
};

} // namespace corvane
