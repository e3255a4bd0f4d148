#include "engine/errors.h"
#include "engine/extraction.h"
#include "filelist/filelistview.h"
#include "shell/controls.h"
#include "shell/form1.h"
#include "shell/prompts.h"

namespace corvane {

bool Form1::IsExcelAvailable()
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

void Form1::PushButton1_Click()
{
    Procedure proc(QString::fromUtf16(location::startExtracting), &prompts());
    const QString notInstalled = QStringLiteral(
        "Excel is not installed on this computer. You need to have it installed to use this feature.");
    if (proc.test(108, [&] { return Option3->isChecked(); })) {
        if (proc.test(110, [&] { return ListView1->count() >= 1; }))
            proc.step(112, [&] { m_run->ExtractMeta(false, false); });
        return;
    }
    if (proc.test(114, [&] { return Option4->isChecked(); })) {
        bool available = false;
        proc.step(116, [&] { available = IsExcelAvailable(); });
        if (available) {
            if (proc.test(118, [&] { return ListView1->count() >= 1; }))
                proc.step(120, [&] { m_run->ExtractMeta(true, false); });
        } else {
            proc.step(122, [&] { prompts().showMessage(notInstalled); });
        }
        return;
    }
    if (proc.test(124, [&] { return Option5->isChecked(); })) {
        bool available = false;
        proc.step(126, [&] { available = IsExcelAvailable(); });
        if (available) {
            if (proc.test(128, [&] { return ListView1->count() >= 1; }))
                proc.step(130, [&] { m_run->ExtractMeta(true, true); });
        } else {
            proc.step(132, [&] { prompts().showMessage(notInstalled); });
        }
    }
}

} // namespace corvane
