#include "engine/errors.h"
#include "engine/extraction.h"
#include "filelist/filelistview.h"
#include "shell/controls.h"
#include "shell/mainwindow.h"
#include "shell/prompts.h"

namespace corvane {

bool MainWindow::isSpreadsheetEngineAvailable()
{
    try {
        // Created and let go at once, as a check that the engine can be started.
        m_spreadsheets();
        return true;
    } catch (const std::exception&) {
        prompts().showMessage(QStringLiteral(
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

void MainWindow::startExtracting()
{
    Procedure proc(QString::fromUtf16(location::startExtracting), &prompts());
    const QString notInstalled = QStringLiteral(
        "Excel is not installed on this computer. You need to have it installed to use this feature.");
    if (proc.test(108, [&] { return m_textOption->isChecked(); })) {
        if (proc.test(110, [&] { return m_fileList->count() >= 1; }))
            proc.step(112, [&] { m_run->runExtraction(false, false); });
        return;
    }
    // A spreadsheet form: check the engine first, then the list (lines from `line` on).
    const auto spreadsheetRun = [&](int line, bool byColumn) {
        bool available = false;
        proc.step(line, [&] { available = isSpreadsheetEngineAvailable(); });
        if (available) {
            if (proc.test(line + 2, [&] { return m_fileList->count() >= 1; }))
                proc.step(line + 4, [&] { m_run->runExtraction(true, byColumn); });
        } else {
            proc.step(line + 6, [&] { prompts().showMessage(notInstalled); });
        }
    };
    if (proc.test(114, [&] { return m_byRowOption->isChecked(); }))
        spreadsheetRun(116, false);
    else if (proc.test(124, [&] { return m_byColumnOption->isChecked(); }))
        spreadsheetRun(126, true);
}

} // namespace corvane
