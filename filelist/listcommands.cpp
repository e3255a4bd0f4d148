/*
 * Fills and clears the window's file list. Files chosen in the dialog, files found under a picked
 * folder, and dropped or given paths all end as entries appended to m_fileList. A folder takes two
 * steps: collectSubfolders grows a set that starts with that folder alone, then fileAddingPass
 * turns the set into file paths, with the same listings object handed to both. Between the steps
 * isClosing is checked, and a closing window gets nothing from that folder.
 */
#include "commands/folderpicker.h"
#include "filelist/addfiles.h"
#include "engine/errors.h"
#include "engine/paths.h"
#include "filelist/filelistview.h"
#include "filelist/folders.h"
#include "shell/mainwindow.h"
#include "shell/prompts.h"
#include "shell/settingsstore.h"

#include <QFileInfo>

namespace corvane {

namespace {

// The open-files dialog's result buffer holds this many characters.
constexpr qsizetype kDialogBuffer = 30000;

// A type of its own, so that the catch in addFiles takes this failure alone and others pass
// through.
class DialogBufferTooSmall : public Failure {
public:
    DialogBufferTooSmall()
        : Failure(QStringLiteral("The file name buffer is too small"))
    {
    }
};

} // namespace

QString openFilesResult(const QStringList& files)
{
    if (files.isEmpty())
        return {};
    if (files.size() == 1)
        return files.first();
    // Only the first file's folder is written, then each name after a NUL: /a/x.txt and /a/y.txt
    // give 2 + 6 + 6 = 14 characters.
    QString folder = QFileInfo(files.first()).path();
    QString result = folder;
    for (const QString& file : files)
        result += QChar(u'\0') + QFileInfo(file).fileName();
    return result;
}

void MainWindow::addFiles()
{
    Procedure proc(QString::fromUtf16(location::addFiles), &prompts());
    const QString title = QStringLiteral("Add File(s) - Hold Ctrl to select multiple files");
    const QString filter = QStringLiteral("All Files (*)");
    QStringList chosen;
    proc.setLine(106);
    // A result of exactly 30000 characters still passes. A cancelled dialog gives length 0 and so
    // reaches the empty test below.
    try {
        proc.setLine(108);
        chosen = prompts().openFiles(title, filter);
        // The dialog's result buffer holds as many characters as the chosen files' names
        // under their folder take.
        if (openFilesResult(chosen).size() > kDialogBuffer)
            throw DialogBufferTooSmall();
    } catch (const DialogBufferTooSmall&) {
        prompts().showMessage(QStringLiteral(
            "You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button."));
        return;
    }
    if (proc.test(110, [&] { return chosen.isEmpty(); }))
        return;
    if (proc.test(114, [&] { return chosen.size() == 1; })) {
        proc.step(118, [&] { m_fileList->addEntry(chosen.first()); });
        return;
    }
    proc.setLine(120);
    // The dialog gives full paths, which may lie in several folders (typed paths,
    // recent files, search results): each is added as it is.
    for (const QString& file : std::as_const(chosen)) {
        QString path;
        proc.step(128, [&] { path = file; });
        proc.step(130, [&] { path = repairRoot(path); });
        proc.step(132, [&] { m_fileList->addEntry(path); });
        proc.setLine(134);
    }
}

void MainWindow::addFolderFiles()
{
    Procedure proc(QString::fromUtf16(location::addFolder), &prompts());
    QString answer;
    proc.step(100, [&] {
        answer = prompts().inputText(
            QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)"),
            settings().ReadSetting(QStringLiteral("Extension"), QStringLiteral("*")));
    });
    // Returning before the write keeps the stored extension when the prompt is cancelled.
    if (proc.test(102, [&] { return answer.isEmpty(); }))
        return;
    proc.step(104, [&] { settings().WriteSetting(QStringLiteral("Extension"), answer); });
    QString chosen;
    proc.step(106, [&] {
        chosen = pickFolder(prompts(), QStringLiteral("Please select folder:"),
            settings().ReadSetting(QStringLiteral("LastFolder")));
    });
    if (proc.test(108, [&] { return chosen.isEmpty(); }))
        return;
    proc.step(112, [&] { settings().WriteSetting(QStringLiteral("LastFolder"), chosen); });
    proc.step(114, [&] { setMousePointer(Busy); });
    QStringList folderSet;
    FolderListings listings;
    // Entries of the set end in a separator, since subfolder names are appended to them directly.
    // Picking the root gives "//"; repairRoot later cuts the doubled slash, so "//usr/a" is listed
    // as "/usr/a".
    proc.step(116, [&] { folderSet = { chosen + kSeparator }; });
    proc.step(118, [&] { collectSubfolders(folderSet, true, &prompts(), [this] { return isClosing(); }, &listings); });
    // Closing the window ends the walk where it is; nothing is added then.
    if (isClosing())
        return;
    // The answer txt makes "*.txt"; the answer * makes "*.*", which also matches names without a
    // dot.
    proc.step(120, [&] { m_fileList->addEntries(fileAddingPass(folderSet, QStringLiteral("*.") + answer, &listings)); });
    proc.step(136, [&] { setMousePointer(Default); });
}

void MainWindow::clearList()
{
    Procedure proc(QString::fromUtf16(location::clearList), &prompts());
    proc.step(100, [&] {
        if (!isBusy())
            m_fileList->clearEntries();
    });
}

void MainWindow::addDroppedPaths(const QStringList& paths)
{
    for (const QString& path : paths) {
        // A folder for which FileNameOf gives nothing is added as a plain entry, not walked.
        if (IsFolder(path) && !FileNameOf(path).isEmpty()) {
            QStringList folderSet { path + kSeparator };
            FolderListings listings;
            collectSubfolders(folderSet, true, &prompts(), [this] { return isClosing(); }, &listings);
            // Entries from earlier paths stay; this folder and the paths after it are dropped.
            if (isClosing())
                return;
            m_fileList->addEntries(fileAddingPass(folderSet, QStringLiteral("*.*"), &listings));
        } else {
            m_fileList->addEntry(path);
        }
    }
}

void MainWindow::addGivenPaths(const QStringList& paths)
{
    // Every path is made absolute before the first is added; from there they take the same route
    // as dropped ones.
    QStringList absolute;
    for (const QString& path : paths)
        absolute.append(absolutePath(path));
    if (!absolute.isEmpty())
        addDroppedPaths(absolute);
}

} // namespace corvane
