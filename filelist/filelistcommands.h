#pragma once

#include <QString>
#include <QStringList>

namespace corvane {

class FileListView;
class Prompts;
class SettingsStore;
class WindowState;

/// The open-files dialog's result as one string: empty on cancel; one chosen file as
/// its full path; otherwise the folder, then each name, separated by NUL characters.
/// Its length is what the dialog's result buffer has to hold.
QString openFilesResult(const QStringList& files);

/// The commands that fill and empty the file list: "Add File(s)", "Add All File(s) In
/// Folder", "Clear List", drops on the list and paths given at start-up.
class FileListCommands {
public:
    FileListCommands(FileListView& list, Prompts& prompts, SettingsStore& settings, WindowState& window);

    void addFiles();       ///< "Add File(s)"
    void addFolderFiles(); ///< "Add All File(s) In Folder"
    void clearList();      ///< "Clear List"
    /// Adds what was dropped on the list: files as they are, folders walked.
    void addDroppedPaths(const QStringList& paths);
    /// Adds the files and folders named on the command line as dropped ones, each made
    /// absolute against the current folder.
    void addGivenPaths(const QStringList& paths);

private:
    FileListView& m_list;
    Prompts& m_prompts;
    SettingsStore& m_settings;
    WindowState& m_window;
};

} // namespace corvane
