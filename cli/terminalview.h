#pragma once

#include "engine/run/runoptions.h"
#include "engine/run/runview.h"
#include "engine/run/sharemerge.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <cstdio>

namespace corvane {

/// A message for the terminal: its own line breaks (CR LF, and an error report's lone
/// CR) as LF, and within each line every control character escaped, so that no name can
/// move the cursor or change colours. Names and reasons in a message come withinLine().
QByteArray terminalText(const QString& text);
/// One name or reason for the terminal: every control character escaped, a line break
/// included, so that it stays on its line.
QByteArray terminalItem(const QString& text);

/// The command line's run: its options, and the terminal as its view.
class CommandLineRun : public OptionChoices, public RunView {
public:
    CommandLineRun(std::FILE* out, std::FILE* err, bool terminal)
        : m_out(out)
        , m_err(err)
        , m_terminal(terminal)
    {
    }

    std::FILE* out() const { return m_out; }
    std::FILE* err() const { return m_err; }

    /// The shares a merge reads: the list is theirs.
    ShareMerge* merge = nullptr;

    int itemCount() const override { return merge ? merge->fileCount() : OptionChoices::itemCount(); }
    QString itemText(int index) const override { return merge ? merge->pathAt(index) : OptionChoices::itemText(index); }

    ProgressDisplay* progressBar() override { return nullptr; }
    void setBusy(bool) override { }
    void showMessage(const QString& text) override
    {
        // The run's last message: the line shows every file done.
        if (m_lineOpen)
            fileStarted(m_count + 1, m_count);
        endProgressLine();
        std::fputs(terminalText(text).constData(), m_out);
        std::fputc('\n', m_out);
        std::fflush(m_out);
    }
    void reportError(const QString& text) override
    {
        endProgressLine();
        std::fputs(terminalText(text).constData(), m_err);
        std::fputs("\n\n", m_err);
        std::fflush(m_err);
    }
    void fileNotRead(const QString& path, const QString& reason) override
    {
        endProgressLine();
        std::fprintf(m_err, "corvane-extract: could not read %s: %s\n", terminalItem(path).constData(),
            terminalItem(reason).constData());
        std::fflush(m_err);
    }
    void fileStarted(int index, int count) override
    {
        if (!m_terminal)
            return;
        if (!m_clock.isValid())
            m_clock.start();
        m_count = count;
        const double seconds = m_clock.elapsed() / 1000.0;
        const int done = index - 1;
        const double rate = seconds > 0 ? done / seconds : 0;
        const QString left = rate > 0 && done < count ? QStringLiteral("%1 s left").arg(qRound((count - done) / rate)) : QString();
        const QByteArray line = QStringLiteral("\r%1 of %2 files done, %3 files/s %4   ")
                                    .arg(done)
                                    .arg(count)
                                    .arg(rate, 0, 'f', 1)
                                    .arg(left)
                                    .toLocal8Bit();
        std::fputs(line.constData(), m_err);
        std::fflush(m_err);
        m_lineOpen = true;
    }

private:
    void endProgressLine()
    {
        if (m_lineOpen) {
            std::fputc('\n', m_err);
            m_lineOpen = false;
        }
    }

    std::FILE* m_out;
    std::FILE* m_err;
    bool m_terminal;
    bool m_lineOpen = false;
    int m_count = 0;
    QElapsedTimer m_clock;
};

} // namespace corvane
