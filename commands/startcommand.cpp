#include "commands/startcommand.h"

#include "engine/base/errorreport.h"
#include "engine/base/procedure.h"
#include "engine/run/extractionrun.h"
#include "engine/base/progressdisplay.h"
#include "filelist/filelistview.h"
#include "services/prompts.h"
#include "services/windowstate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>

namespace corvane {

namespace {

// The second click of a double-click on "Start Extracting" lands on the run it started,
// where the button reads "Stop Extracting": it belongs to the start, so the button does
// not take it (Qt tells it apart by the system's double-click interval and distance).
// The keyboard's second press is the same: a key held down (its repeats), a bouncing
// key or a quick double press of Return, Enter or Space within the double-click
// interval of the press that started the run, told by the window system's times.
class SecondClickGuard : public QObject {
public:
    SecondClickGuard(QAbstractButton& button, const ExtractionRun& run)
        : QObject(&button)
        , m_run(run)
    {
        m_clock.start();
        button.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick && m_run.isRunning())
            return true; // the release that follows finds the button up and does nothing
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            if (pressesTheButton(key->key()) && isSecondPress(*key))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static bool pressesTheButton(int key)
    {
        return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    }

    bool isSecondPress(const QKeyEvent& key)
    {
        if (!m_run.isRunning()) {
            if (key.type() == QEvent::KeyPress && !key.isAutoRepeat())
                m_startPressedAt = timeOf(key);
            return false;
        }
        if (key.isAutoRepeat())
            return true;
        const quint64 at = timeOf(key);
        return at >= m_startPressedAt && at - m_startPressedAt < quint64(QApplication::doubleClickInterval());
    }

    // The window system's time of the key, in milliseconds; this guard's own clock for
    // an event that came without one.
    quint64 timeOf(const QKeyEvent& key) const
    {
        return key.timestamp() != 0 ? key.timestamp() : quint64(m_clock.elapsed());
    }

    const ExtractionRun& m_run;
    QElapsedTimer m_clock;
    quint64 m_startPressedAt = 0;
};

} // namespace

StartCommand::StartCommand(const Parts& parts, Prompts& prompts, WindowState& window)
    : m_parts(parts)
    , m_prompts(prompts)
    , m_window(window)
    , m_spreadsheets(defaultSpreadsheetFactory())
{
    new SecondClickGuard(m_parts.startButton, m_parts.run);
}

bool StartCommand::isSpreadsheetEngineAvailable()
{
    try {
        // Created and let go at once, as a check that the engine can be started.
        m_spreadsheets();
        return true;
    } catch (const std::exception&) {
        m_prompts.showMessage(QStringLiteral(
            "Error 842001. A normal instance of Excel could not be created.\r\n\r\n"
            "1. Please make sure Excel is installed on this computer.\r\n\r\n"
            "2. Please open Excel normally and make sure a blank spreadsheet opens immediately without any "
            "interrupting window (such as an Excel file recovery window).\r\n\r\n"
            "3. Please make sure that when you double-click on a XLS or XLSX file that Excel opens normally "
            "without any interrupting messages.\r\n\r\n"
            "4. All versions of Excel are supported by this software except for the rare Excel Starter and "
            "Student editions."));
        return false;
    }
}

void StartCommand::startExtracting()
{
    Procedure proc(QString::fromUtf16(location::startExtracting), &m_prompts);
    const QString notInstalled = QStringLiteral(
        "Excel is not installed on this computer. You need to have it installed to use this feature.");
    if (proc.test(108, [&] { return m_parts.textOption.isChecked(); })) {
        if (proc.test(110, [&] { return m_parts.list.count() >= 1; }))
            proc.step(112, [&] { m_parts.run.runExtraction(OutputForm::Text); });
        return;
    }
    // A spreadsheet form: check the engine first, then the list (lines from `line` on).
    const auto spreadsheetRun = [&](int line, OutputForm form) {
        bool available = false;
        proc.step(line, [&] { available = isSpreadsheetEngineAvailable(); });
        if (available) {
            if (proc.test(line + 2, [&] { return m_parts.list.count() >= 1; }))
                proc.step(line + 4, [&] { m_parts.run.runExtraction(form); });
        } else {
            proc.step(line + 6, [&] { m_prompts.showMessage(notInstalled); });
        }
    };
    if (proc.test(114, [&] { return m_parts.byRowOption.isChecked(); }))
        spreadsheetRun(116, OutputForm::Rows);
    else if (proc.test(124, [&] { return m_parts.byColumnOption.isChecked(); }))
        spreadsheetRun(126, OutputForm::Columns);
}

void StartCommand::startOrStop()
{
    ExtractionRun& run = m_parts.run;
    if (run.isRunning()) {
        stopExtracting();
        return;
    }
    m_stopRequested = false;
    startExtracting();
    if (!m_stopRequested)
        return;
    // A stopped run leaves no step to put the window back: it is done here.
    m_stopRequested = false;
    m_parts.startButton.setText(QStringLiteral("Start Extracting"));
    m_window.setBusy(false);
    m_parts.progressBar.setValue(0);
    m_parts.progressBar.setText(QStringLiteral("Progress Bar"));
    const QString done = QStringLiteral("%L1 of %L2 file(s) done").arg(run.filesDone()).arg(m_parts.list.count());
    QString message;
    if (run.filesDone() == 0)
        message = QStringLiteral("No file was done; earlier results in the output folder were left as they were.");
    else if (run.savedOutputForAllWhole())
        message = done + QStringLiteral("; the workbook for all files is saved only when every file is done, so "
                                        "earlier results in the output folder were left as they were.");
    else
        message = done + QStringLiteral("; their results are saved.");
    m_prompts.showMessage(QStringLiteral("Stopped.\r\n\r\n") + message);
}

void StartCommand::stopExtracting()
{
    // Ends the run as closing the window does: the sessions end, the private folder
    // goes, what was written stays whole.
    m_stopRequested = true;
    m_parts.run.abort();
}

} // namespace corvane
