/*
 * Asks for a folder, brings its path to one form without trailing separators, and puts it into the
 * output folder box with a separator at the end.
 */
#include "commands/folderpicker.h"

#include "engine/errors.h"
#include "engine/paths.h"
#include "shell/mainwindow.h"
#include "shell/prompts.h"
#include "shell/settingsstore.h"

namespace corvane {

QString pickFolder(Prompts& prompts, const QString& prompt, const QString& initialFolder)
{
    QString folder = prompts.pickFolder(prompt, initialFolder);
    // Stopping at one character keeps a root path: with "/" as separator, "/out//" becomes "/out"
    // and "/" stays.
    while (folder.size() > 1 && folder.endsWith(kSeparator))
        folder.chop(1);
    return folder;
}

void MainWindow::pickOutputFolder()
{
    Procedure proc(QString::fromUtf16(location::outputFolder), &prompts());
    QString chosen;
    proc.step(100, [&] {
        chosen = pickFolder(prompts(), QStringLiteral("Please select folder:"),
            settings().ReadSetting(QStringLiteral("LastFolder")));
    });
    // Covers a failed step 100 as well as a cancel, since the path is then still empty.
    if (proc.test(102, [&] { return chosen.isEmpty(); }))
        return;
    bool endsWithSeparator = false;
    proc.step(104, [&] {
        settings().WriteSetting(QStringLiteral("LastFolderDot"), chosen);
        endsWithSeparator = chosen.endsWith(kSeparator);
    });
    if (!endsWithSeparator)
        proc.step(106, [&] { m_outputFolderEdit->setText(chosen + kSeparator); });
    else
        proc.step(108, [&] { m_outputFolderEdit->setText(chosen); });
}

} // namespace corvane
