#pragma once

#include <QCursor>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "engine/workbook/spreadsheetapplication.h"
#include "services/windowstate.h"
#include "shell/controllist.h"

#include <memory>

namespace corvane {

struct ControlPlace;

class ExtractionRun;
class FileListCommands;
class ChooseFieldsCommand;
class Failure;
class FilterCommands;
class OutputFolderCommand;
class SampleCommand;
class StartCommand;
class Prompts;
class SettingsStore;

/// Where the window finds what it works with: its dialogs, the settings store, and the
/// program folder (the cursor, the drag icon, the skin and the samples lie there).
struct MainWindowContext {
    Prompts* prompts = nullptr;
    SettingsStore* settings = nullptr;
    QString programFolder;
};

/// The main window.
class MainWindow : public QWidget, public WindowState {
    Q_OBJECT
public:
    /// Pointer states of the window.
    enum MousePointerState { Default = 0, Busy = 11, Custom = 99 };

    explicit MainWindow(const MainWindowContext& context, QWidget* parent = nullptr);
    ~MainWindow() override;

    /// The load sequence: skin, caption, cursor, sample recording, the list's column
    /// and the restore of every stored choice.
    void load();
    /// Places the window, title bar and frame included, in the middle of the screen's
    /// available area, so that all of it shows (a window manager might place it lower).
    void placeOnScreen();

    void setMousePointer(int state);

    QString programFolder() const { return m_context.programFolder; }
    Prompts& prompts() const { return *m_context.prompts; }
    SettingsStore& settings() const { return *m_context.settings; }

    /// The default output folder: the desktop folder followed by "/". Throws Failure
    /// when the desktop folder cannot be named.
    static QString desktopFolder();

    /// The extraction run behind "Start Extracting".
    ExtractionRun& run() { return *m_run; }
    /// Where spreadsheet runs get their engine (tests replace it).
    void setSpreadsheetFactory(SpreadsheetFactory factory);

    // The commands behind the buttons, each group in its own home.
    FileListCommands& fileListCommands() { return *m_fileListCommands; }
    FilterCommands& filterCommands() { return *m_filterCommands; }
    ChooseFieldsCommand& chooseFieldsCommand() { return *m_chooseFieldsCommand; }
    SampleCommand& sampleCommand() { return *m_sampleCommand; }
    OutputFolderCommand& outputFolderCommand() { return *m_outputFolderCommand; }
    StartCommand& startCommand() { return *m_startCommand; }

    // What the commands may know of the window.
    bool isBusy() const override { return m_mousePointer == Busy; }
    /// True once the window is being closed: work in progress stops where it is.
    bool isClosing() const override { return m_closing; }
    void setBusy(bool busy) override { setMousePointer(busy ? Busy : Default); }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The controls, by the names they are known by (made by buildControls(); tests find
    // them by object name).
#define CORVANE_CONTROL_MEMBER(member, name, kind, ...) ControlClassOf<ControlKind::kind>* m_##member = nullptr;
    CORVANE_WINDOW_CONTROLS(CORVANE_CONTROL_MEMBER)
#undef CORVANE_CONTROL_MEMBER

    void buildControls();
    QWidget* makeControl(const ControlPlace& place);
    /// The control of that object name, made by buildControls().
    template <typename T>
    T* control(const char* name) const
    {
        return findChild<T*>(QLatin1String(name));
    }
    void connectHandlers();
    void applySkin();

    // Change handlers: each stores its control's value at once.
    void oneFileForAllChosen();
    void oneFilePerInputChosen();
    void outputFormChosen();
    void useFilterToggled();
    void filterTextChanged();
    void outputFolderChanged();

    void store(const QString& key, const QString& value);
    void throwPendingSettingFailure();
    void flushSettings();
    void tellSettingFailure(const Failure& failure);
    void setOption(OptionButton* button, bool selected);
    void loadCustomCursor();

    class RunBinding;
    MainWindowContext m_context;
    std::unique_ptr<RunBinding> m_binding;
    std::unique_ptr<ExtractionRun> m_run;
    std::unique_ptr<FileListCommands> m_fileListCommands;
    std::unique_ptr<FilterCommands> m_filterCommands;
    std::unique_ptr<ChooseFieldsCommand> m_chooseFieldsCommand;
    std::unique_ptr<SampleCommand> m_sampleCommand;
    std::unique_ptr<OutputFolderCommand> m_outputFolderCommand;
    std::unique_ptr<StartCommand> m_startCommand;
    int m_mousePointer = Default;
    QCursor m_customCursor;
    bool m_hasCustomCursor = false;
    bool m_loading = false;
    QString m_storedFilterText; // the filter box's text as last stored
    bool m_closing = false;
    QString m_pendingSettingFailure;
    bool m_settingFailureShown = false;
};

} // namespace corvane
