#pragma once

#include <QCursor>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "engine/workbook.h"

#include <memory>

namespace corvane {

class CheckBox;
class ExtractionRun;
class FileListView;
class OptionButton;
class ProgressBar;
class Prompts;
class SettingsStore;

/// Where the window finds what it works with: its dialogs, the settings store, and the
/// program folder (the cursor, the drag icon, the skin and the samples lie there).
struct Form1Context {
    Prompts* prompts = nullptr;
    SettingsStore* settings = nullptr;
    QString programFolder;
};

/// The main window.
class Form1 : public QWidget {
    Q_OBJECT
public:
    /// Pointer states of the window.
    enum MousePointerState { Default = 0, Busy = 11, Custom = 99 };

    explicit Form1(const Form1Context& context, QWidget* parent = nullptr);
    ~Form1() override;

    /// The load sequence: skin, caption, cursor, sample recording, the list's column
    /// and the restore of every stored choice.
    void Form_Load();

    int MousePointer() const { return m_mousePointer; }
    void setMousePointer(int state);
    bool isBusy() const { return m_mousePointer == Busy; }
    /// True once the window is being closed: work in progress stops where it is.
    bool isClosing() const { return m_closing; }
    bool hasCustomCursor() const { return m_hasCustomCursor; }
    const QCursor& customCursor() const { return m_customCursor; }

    QString programFolder() const { return m_context.programFolder; }
    Prompts& prompts() const { return *m_context.prompts; }
    SettingsStore& settings() const { return *m_context.settings; }

    /// The default output folder: the desktop folder followed by "/". Throws Failure
    /// when the desktop folder cannot be named.
    static QString DesktopFolder();

    // The controls, by the names they are known by.
    FileListView* ListView1 = nullptr;
    ProgressBar* ProgressBar1 = nullptr;
    QPushButton* PushButton1 = nullptr;
    QPushButton* PushButton4 = nullptr;
    QPushButton* PushButton3 = nullptr;
    QPushButton* PushButton7 = nullptr;
    QPushButton* PushButton8 = nullptr;
    QGroupBox* Frame7 = nullptr;
    QLineEdit* Text3 = nullptr;
    QPushButton* PushButton11 = nullptr;
    QGroupBox* Frame2 = nullptr;
    OptionButton* Option2 = nullptr;
    OptionButton* Option1 = nullptr;
    QGroupBox* Frame3 = nullptr;
    QLineEdit* Text2 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* PushButton9 = nullptr;
    QPushButton* PushButton10 = nullptr;
    QGroupBox* Frame1 = nullptr;
    OptionButton* Option3 = nullptr;
    OptionButton* Option4 = nullptr;
    QPushButton* PushButton2 = nullptr;
    CheckBox* Check1 = nullptr;
    OptionButton* Option5 = nullptr;

    /// The extraction run behind "Start Extracting".
    ExtractionRun& run() { return *m_run; }
    /// Where spreadsheet runs get their engine (tests replace it).
    void setSpreadsheetFactory(SpreadsheetFactory factory);
    /// Tries to create the spreadsheet engine; says what to check when it cannot.
    bool IsExcelAvailable();

    // Commands behind the push buttons.
    void PushButton1_Click();  ///< "Start Extracting"
    void PushButton2_Click();  ///< "Clear" (the filter)
    void PushButton3_Click();  ///< "Add All File(s) In Folder"
    void PushButton4_Click();  ///< "Add File(s)"
    void PushButton7_Click();  ///< "Clear List"
    void PushButton8_Click();  ///< "Load Sample/Example Files"
    void PushButton9_Click();  ///< "Show MP3 Example"
    void PushButton10_Click(); ///< "Show JPG Example"
    void PushButton11_Click(); ///< "..." (the output folder)

    /// "Start Extracting" starts a run; while one is in progress it reads "Stop
    /// Extracting" and stops it (Esc too), then says how many files were done.
    void startOrStopExtracting();
    void stopExtracting();

    /// Adds what was dropped on the list: files as they are, folders walked.
    void ListView1_OLEDragDrop(const QStringList& paths);
    /// Adds the files and folders named on the command line as dropped ones, each made
    /// absolute against the current folder.
    void addGivenPaths(const QStringList& paths);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void connectHandlers();
    void ApplySkin();

    // Change handlers: each stores its control's value at once.
    void Option1_Click();
    void Option2_Click();
    void OutputOption_Click();
    void Check1_Click();
    void Text2_Change();
    void Text3_Change();

    void store(const QString& key, const QString& value);
    void throwPendingSettingFailure();
    void setOption(OptionButton* button, bool selected);
    void loadCustomCursor();

    class RunBinding;
    Form1Context m_context;
    std::unique_ptr<RunBinding> m_binding;
    std::unique_ptr<ExtractionRun> m_run;
    SpreadsheetFactory m_spreadsheets;
    int m_mousePointer = Default;
    QCursor m_customCursor;
    bool m_hasCustomCursor = false;
    bool m_loading = false;
    bool m_closing = false;
    bool m_stopRequested = false;
    QString m_pendingSettingFailure;
    bool m_settingFailureShown = false;
};

} // namespace corvane
