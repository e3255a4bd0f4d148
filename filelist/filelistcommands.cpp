/*
 * Turns the user's choices into entries of the file list. Picked files go to the list one by one,
 * while folders are first walked for subfolders and then passed through fileAddingPass, whose
 * result is added in one call. Command-line paths join the route of dropped ones once they are
 * absolute. The walks poll the window's closing state, and a walk cut short that way adds nothing.
 * Extension and folder answers are kept in the settings as the next defaults.
 */
#include "filelist/filelistcommands.h"

#include "engine/base/errorreport.h"
#include "engine/base/failure.h"
#include "engine/base/procedure.h"
#include "engine/base/fileoperations.h"
#include "engine/base/paths.h"
#include "filelist/filelistview.h"
#include "engine/files/fileadding.h"
#include "engine/files/folderwalk.h"
#include "services/settingkeys.h"
#include "services/prompts.h"
#include "services/settingsstore.h"
#include "services/windowstate.h"

#include <QFileInfo>

namespace corvane {

namespace {

// The open-files dialog's result buffer holds this many characters.
constexpr qsizetype kDialogBuffer = 30000;

// A type of its own lets addFiles catch just the size check; any other Failure from the dialog
// passes that handler by.
class DialogBufferTooSmall : public Failure {
public:
    DialogBufferTooSmall()
        : Failure(QStringLiteral("The file name buffer is too small"))
    {
    }
};

} // namespace

// Only references are kept, so all four objects must outlive this one.
FileListCommands::FileListCommands(FileListView& list, Prompts& prompts, SettingsStore& settings, WindowState& window)
    : m_list(list)
    , m_prompts(prompts)
    , m_settings(settings)
    , m_window(window)
{
}

QString openFilesResult(const QStringList& files)
{
    if (files.isEmpty())
        return {};
    if (files.size() == 1)
        return files.first();
    // The folder comes from the first file alone. Names from other folders lose theirs, so paths
    // cannot be rebuilt from this string in that case; addFiles uses only its length.
    QString folder = QFileInfo(files.first()).path();
    QString result = folder;
    // Each file costs its name plus one NUL: "/a/b.txt" and "/a/c.txt" give 2 + 6 + 6 = 14
    // characters.
    for (const QString& file : files)
        result += QChar(u'\0') + QFileInfo(file).fileName();
    return result;
}

void FileListCommands::addFiles()
{
    Procedure proc(QString::fromUtf16(location::addFiles), &m_prompts);
    const QString title = QStringLiteral("Add File(s) - Hold Ctrl to select multiple files");
    const QString filter = QStringLiteral("All Files (*)");
    QStringList chosen;
    proc.setLine(106);
    try {
        proc.setLine(108);
        chosen = m_prompts.openFiles(title, filter);
        // The dialog's result buffer holds as many characters as the chosen files' names
        // under their folder take.
        if (openFilesResult(chosen).size() > kDialogBuffer)
            throw DialogBufferTooSmall();
    } catch (const DialogBufferTooSmall&) {
        // The whole selection is dropped, not just the part beyond the limit; exactly 30000
        // characters still pass.
        m_prompts.showMessage(QStringLiteral(
            "You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button."));
        return;
    }
    // A cancelled dialog gets this far because its empty result has length 0 and passes the size
    // check.
    if (proc.test(110, [&] { return chosen.isEmpty(); }))
        return;
    if (proc.test(114, [&] { return chosen.size() == 1; })) {
        proc.step(118, [&] { m_list.addEntry(chosen.first()); });
        return;
    }
    proc.setLine(120);
    // The dialog gives full paths, which may lie in several folders (typed paths,
    // recent files, search results): each is added as it is.
    for (const QString& file : std::as_const(chosen)) {
        QString path;
        proc.step(128, [&] { path = file; });
        proc.step(130, [&] { path = repairRoot(path); });
        proc.step(132, [&] { m_list.addEntry(path); });
        proc.setLine(134);
    }
}

void FileListCommands::addFolderFiles()
{
    Procedure proc(QString::fromUtf16(location::addFolder), &m_prompts);
    QString answer;
    proc.step(100, [&] {
        answer = m_prompts.inputText(
            QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)"),
            m_settings.readSetting(QString::fromUtf16(settingKey::extension), QStringLiteral("*")));
    });
    if (proc.test(102, [&] { return answer.isEmpty(); }))
        return;
    // Saved before the folder is asked for, so cancelling the next dialog still keeps the new
    // extension.
    proc.step(104, [&] { m_settings.writeSetting(QString::fromUtf16(settingKey::extension), answer); });
    QString chosen;
    proc.step(106, [&] {
        chosen = pickFolder(m_prompts, QStringLiteral("Please select folder:"),
            m_settings.readSetting(QString::fromUtf16(settingKey::lastFolder)));
    });
    if (proc.test(108, [&] { return chosen.isEmpty(); }))
        return;
    proc.step(112, [&] { m_settings.writeSetting(QString::fromUtf16(settingKey::lastFolder), chosen); });
    proc.step(114, [&] { m_window.setBusy(true); });
    QStringList folderSet;
    FolderListings listings;
    proc.step(116, [&] { folderSet = { chosen + kSeparator }; });
    proc.step(118, [&] { collectSubfolders(folderSet, true, &m_prompts, [this] { return m_window.isClosing(); }, &listings); });
    // Closing the window ends the walk where it is; nothing is added then.
    if (m_window.isClosing())
        return;
    // The answer is typed without a dot: "txt" becomes "*.txt", and "*" becomes "*.*". The pass
    // gets the same listings object as the walk, so it has to live until here.
    proc.step(120, [&] { m_list.addEntries(fileAddingPass(folderSet, QStringLiteral("*.") + answer, &listings)); });
    proc.step(136, [&] { m_window.setBusy(false); });
}

void FileListCommands::clearList()
{
    Procedure proc(QString::fromUtf16(location::clearList), &m_prompts);
    proc.step(100, [&] {
        // While the window is busy the command does nothing, so the list is not emptied during a
        // folder add.
        if (!m_window.isBusy())
            m_list.clearEntries();
    });
}

void FileListCommands::addDroppedPaths(const QStringList& paths)
{
    for (const QString& path : paths) {
        // A folder path without a last name takes the other branch and becomes a plain entry
        // instead of being walked.
        if (isFolderPath(path) && !fileNameOf(path).isEmpty()) {
            QStringList folderSet { path + kSeparator };
            FolderListings listings;
            collectSubfolders(folderSet, true, &m_prompts, [this] { return m_window.isClosing(); }, &listings);
            // Entries from earlier paths stay in the list; this folder and the paths after it are
            // left out.
            if (m_window.isClosing())
                return;
            m_list.addEntries(fileAddingPass(folderSet, QStringLiteral("*.*"), &listings));
        } else {
            m_list.addEntry(path);
        }
    }
}

void FileListCommands::addGivenPaths(const QStringList& paths)
{
    QStringList absolute;
    for (const QString& path : paths)
        absolute.append(absolutePath(path));
    if (!absolute.isEmpty())
        addDroppedPaths(absolute);
}

} // namespace corvane
