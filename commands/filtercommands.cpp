#include "engine/errors.h"
#include "shell/controls.h"
#include "shell/mainwindow.h"
#include "shell/prompts.h"

namespace corvane {

void MainWindow::showJpgExample()
{
    Procedure proc(QString::fromUtf16(location::jpgExample), &prompts());
    if (proc.test(100, [&] { return m_useFilterBox->isChecked(); }))
        proc.step(102, [&] { m_filterEdit->setText(QStringLiteral("Megapixels,Image Size,Lens Model")); });
}

void MainWindow::showMp3Example()
{
    Procedure proc(QString::fromUtf16(location::mp3Example), &prompts());
    if (proc.test(100, [&] { return m_useFilterBox->isChecked(); }))
        proc.step(102, [&] { m_filterEdit->setText(QStringLiteral("Genre, File Name, Id3 Size")); });
}

void MainWindow::clearFilter()
{
    Procedure proc(QString::fromUtf16(location::clearFilter), &prompts());
    if (proc.test(100, [&] { return !m_useFilterBox->isChecked(); }))
        return;
    if (proc.test(102, [&] { return m_filterEdit->text().size() < 100; })) {
        proc.step(104, [&] { m_filterEdit->setText(QString()); });
        return;
    }
    bool yes = false;
    proc.step(106, [&] { yes = prompts().askYesNo(QStringLiteral("Are you sure you want to clear this textbox?")); });
    proc.step(108, [&] {
        if (yes)
            m_filterEdit->setText(QString());
    });
}

} // namespace corvane
