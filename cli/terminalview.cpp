/*
 * Keeps results on one stream and problems on the other, around a progress line that is rewritten
 * in place. `m_lineOpen` records that this line still lacks its line break, so the methods that
 * report something close it first.
 */
#include "cli/terminalview.h"

#include "cli/terminaltext.h"

namespace corvane {

bool TerminalView::print(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_out);
    std::fflush(m_out);
    return !std::ferror(m_out);
}

void TerminalView::tell(const QString& problem, const QByteArray& after)
{
    endProgressLine();
    // The text goes through %s, so a percent sign in a file name is printed as it is.
    std::fprintf(m_err, "corvane-extract: %s\n", terminalItem(problem).constData());
    std::fwrite(after.constData(), 1, size_t(after.size()), m_err);
    std::fflush(m_err);
}

void TerminalView::showMessage(const QString& text)
{
    // The run's last message: the line shows every file done.
    if (m_lineOpen)
        fileStarted(m_count + 1, m_count);
    endProgressLine();
    print(terminalText(text) + '\n');
}

void TerminalView::reportError(const QString& text)
{
    endProgressLine();
    std::fputs(terminalText(text).constData(), m_err);
    std::fputs("\n\n", m_err);
    std::fflush(m_err);
}

void TerminalView::fileNotRead(const QString& path, const QString& reason)
{
    // Both values are filled in at once, so a "%2" inside the path is left alone.
    tell(QStringLiteral("could not read %1: %2").arg(path, reason));
}

void TerminalView::fileStarted(int index, int count)
{
    if (!m_terminal)
        return;
    // Starts with the first file, so earlier setup does not lower the rate.
    if (!m_clock.isValid())
        m_clock.start();
    m_count = count;
    const double seconds = m_clock.elapsed() / 1000.0;
    const int done = index - 1;
    const double rate = seconds > 0 ? done / seconds : 0;
    // With 10 of 40 files done in 5 s, the rate is 2.0 and 15 s are left.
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

void TerminalView::endProgressLine()
{
    if (m_lineOpen) {
        std::fputc('\n', m_err);
        m_lineOpen = false;
    }
}

} // namespace corvane
