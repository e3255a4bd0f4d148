#include "shell/mainwindow.h"

#include "commands/choosefieldscommand.h"
#include "commands/filtercommands.h"
#include "commands/outputfoldercommand.h"
#include "commands/samplecommand.h"
#include "commands/startcommand.h"
#include "engine/base/failure.h"
#include "engine/base/paths.h"
#include "engine/run/extractionrun.h"
#include "engine/run/runoptions.h"
#include "filelist/filelistcommands.h"
#include "filelist/filelistview.h"
#include "services/prompts.h"
#include "services/settingkeys.h"
#include "services/settingsstore.h"
#include "shell/controllist.h"
#include "shell/controls.h"
#include "shell/progressbar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QShortcut>
#include <QSignalBlocker>

#include <algorithm>

namespace corvane {

// The run reads the window's controls and shows its progress and messages here.
class MainWindow::RunBinding : public RunChoices, public RunView {
public:
    explicit RunBinding(MainWindow& form)
        : m_form(form)
    {
    }
    int itemCount() const override { return m_form.m_fileList->count(); }
    QString itemText(int index) const override
    {
        if (index < 1 || index > m_form.m_fileList->count())
            throw Failure(QStringLiteral("Index out of bounds"));
        return m_form.m_fileList->entryText(index);
    }
    QString filterText() const override { return m_form.m_filterEdit->text(); }
    bool filterTicked() const override { return m_form.m_useFilterBox->isChecked(); }
    bool oneFileForAll() const override { return m_form.m_oneFileForAllOption->isChecked(); }
    bool oneFilePerInput() const override { return m_form.m_oneFilePerInputOption->isChecked(); }
    QString outputFolder() const override { return m_form.m_outputFolderEdit->text(); }
    void focusFilter() override { m_form.m_filterEdit->setFocus(); }
    // A stored value out of bounds falls back to the default, without a word.
    int jobs() const override
    {
        bool ok = false;
        const int jobs = m_form.settings().readSetting(QString::fromUtf16(settingKey::jobs), QStringLiteral("0")).toInt(&ok);
        return ok && isValidJobCount(jobs) ? jobs : 0;
    }
    int timeLimitSeconds() const override
    {
        bool ok = false;
        const int seconds
            = m_form.settings().readSetting(QString::fromUtf16(settingKey::timeout), QStringLiteral("120")).toInt(&ok);
        return ok && isValidTimeLimit(seconds) ? seconds : 120;
    }

    ProgressDisplay* progressBar() override { return m_form.m_progressBar; }
    void setBusy(bool busy) override
    {
        m_form.setMousePointer(busy ? Busy : Default);
        // While a run is in progress the start button stops it.
        m_form.m_startButton->setText(busy ? QStringLiteral("Stop Extracting") : QStringLiteral("Start Extracting"));
    }
    void showMessage(const QString& text) override { m_form.prompts().showMessage(text); }
    void reportError(const QString& text) override { m_form.prompts().reportError(text); }

private:
    MainWindow& m_form;
};

MainWindow::MainWindow(const MainWindowContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QString::fromLatin1(objectName::window));
    buildControls();
    m_binding = std::make_unique<RunBinding>(*this);
    m_run = std::make_unique<ExtractionRun>(*m_binding, *m_binding);
    Prompts& dialogs = *m_context.prompts;
    SettingsStore& store = *m_context.settings;
    m_fileListCommands = std::make_unique<FileListCommands>(*m_fileList, dialogs, store, *this);
    m_filterCommands = std::make_unique<FilterCommands>(*m_filterEdit, *m_useFilterBox, dialogs);
    m_chooseFieldsCommand
        = std::make_unique<ChooseFieldsCommand>(*m_binding, *m_binding, *m_filterEdit, *m_useFilterBox, dialogs);
    m_sampleCommand = std::make_unique<SampleCommand>(*m_fileList, dialogs, store, m_context.programFolder);
    m_outputFolderCommand = std::make_unique<OutputFolderCommand>(*m_outputFolderEdit, dialogs, store);
    m_startCommand = std::make_unique<StartCommand>(
        StartCommand::Parts { *m_textOption, *m_byRowOption, *m_byColumnOption, *m_fileList, *m_run, *m_startButton,
            *m_progressBar },
        dialogs, *this);
    connectHandlers();
}

MainWindow::~MainWindow()
{
    m_run.reset();
}

void MainWindow::setSpreadsheetFactory(SpreadsheetFactory factory)
{
    m_startCommand->setSpreadsheetFactory(factory);
    m_run->setSpreadsheetFactory(std::move(factory));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closing ends the program at once; a run in progress stops where it is, its tool
    // is killed and its temporary folder removed. What was written stays.
    m_closing = true;
    m_run->abort();
    flushSettings();
    QWidget::closeEvent(event);
}

bool MainWindow::focusNextPrevChild(bool next)
{
    // An option group is one tab stop, its selected option: tabbing into the group lands
    // there, and tabbing on leaves the group. A group with nothing selected keeps a stop
    // on every option.
    // Qt moves the tab-focus flag among exclusive options on some changes of selection
    // and not on others: for options, this rule alone decides.
    const auto isTabStop = [this](QWidget* widget) {
        if (!widget->isVisibleTo(this) || !widget->isEnabled() || !isAncestorOf(widget))
            return false;
        const auto* option = qobject_cast<OptionButton*>(widget);
        if (!option)
            return bool(widget->focusPolicy() & Qt::TabFocus);
        if (option->isChecked())
            return true;
        const auto siblings = option->parentWidget()->findChildren<OptionButton*>(Qt::FindDirectChildrenOnly);
        return std::none_of(siblings.begin(), siblings.end(), [](const OptionButton* b) { return b->isChecked(); });
    };
    QWidget* start = focusWidget();
    if (!start)
        return QWidget::focusNextPrevChild(next);
    QWidget* candidate = start;
    do {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (isTabStop(candidate)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (candidate != start);
    return false;
}

void MainWindow::connectHandlers()
{
    connect(m_oneFileForAllOption, &QRadioButton::toggled, this, [this](bool on) { if (on) oneFileForAllChosen(); });
    connect(m_oneFilePerInputOption, &QRadioButton::toggled, this, [this](bool on) { if (on) oneFilePerInputChosen(); });
    for (OptionButton* output : { m_textOption, m_byRowOption, m_byColumnOption })
        connect(output, &QRadioButton::toggled, this, [this](bool on) { if (on) outputFormChosen(); });
    connect(m_useFilterBox, &QCheckBox::toggled, this, [this] { useFilterToggled(); });
    connect(m_filterEdit, &QLineEdit::textChanged, this, [this] { filterTextChanged(); });
    connect(m_outputFolderEdit, &QLineEdit::textChanged, this, [this] { outputFolderChanged(); });

    // Each button's command lives with its group.
    connect(m_startButton, &QPushButton::clicked, this, [this] {
        // While the field chooser reads the files the button reads "Stop Extracting":
        // it stops the reading, as Esc does, and starts no run.
        if (m_chooseFieldsCommand->isReading()) {
            m_chooseFieldsCommand->stop();
            return;
        }
        if (!m_run->isRunning())
            flushSettings();
        m_startCommand->startOrStop();
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        if (m_run->isRunning())
            m_startCommand->stopExtracting();
        else if (m_chooseFieldsCommand->isReading())
            m_chooseFieldsCommand->stop();
    });
    connect(m_clearFilterButton, &QPushButton::clicked, this, [this] { m_filterCommands->clearFilter(); });
    connect(m_addFolderButton, &QPushButton::clicked, this, [this] { m_fileListCommands->addFolderFiles(); });
    connect(m_addFilesButton, &QPushButton::clicked, this, [this] { m_fileListCommands->addFiles(); });
    connect(m_clearListButton, &QPushButton::clicked, this, [this] { m_fileListCommands->clearList(); });
    connect(m_samplesButton, &QPushButton::clicked, this, [this] { m_sampleCommand->loadSamples(); });
    connect(m_mp3ExampleButton, &QPushButton::clicked, this, [this] { m_filterCommands->showMp3Example(); });
    connect(m_jpgExampleButton, &QPushButton::clicked, this, [this] { m_filterCommands->showJpgExample(); });
    connect(m_chooseFieldsButton, &QPushButton::clicked, this, [this] {
        if (!isBusy())
            m_chooseFieldsCommand->chooseFields();
    });
    connect(m_outputFolderButton, &QPushButton::clicked, this, [this] { m_outputFolderCommand->pickOutputFolder(); });
    connect(m_fileList, &FileListView::pathsDropped, this,
        [this](const QStringList& paths) { m_fileListCommands->addDroppedPaths(paths); });
}

void MainWindow::setMousePointer(int state)
{
    m_mousePointer = state;
    switch (state) {
    case Busy:
        setCursor(Qt::WaitCursor);
        break;
    case Custom:
        if (m_hasCustomCursor)
            setCursor(m_customCursor);
        else
            setCursor(Qt::ArrowCursor);
        break;
    default:
        setCursor(Qt::ArrowCursor);
        break;
    }
}

void MainWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!isBusy())
        setMousePointer(Default);
    QWidget::mouseMoveEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove && !isBusy()) {
        if (qobject_cast<QPushButton*>(watched))
            setMousePointer(Custom);
        else if (qobject_cast<QGroupBox*>(watched))
            setMousePointer(Default);
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Change handlers -------------------------------------------------------------

void MainWindow::store(const QString& key, const QString& value)
{
    try {
        m_context.settings->writeSetting(key, value);
    } catch (const Failure& failure) {
        if (m_loading) {
            // The load sequence reports it at the step that changed the control.
            m_pendingSettingFailure = failure.description();
        } else {
            tellSettingFailure(failure);
        }
    }
}

void MainWindow::tellSettingFailure(const Failure& failure)
{
    // Once, not at every keystroke, until the writes are known to reach the disk again
    // (writes reach it later, from a thread of their own).
    if (m_settingFailureShown)
        return;
    m_settingFailureShown = true;
    m_context.prompts->showMessage(
        failure.description() + QStringLiteral("\r\n\r\nYour choices are not saved until this is mended."));
}

void MainWindow::flushSettings()
{
    // The choices reach the disk before a run and on closing; a failure is told as a
    // failed write is.
    try {
        m_context.settings->flush();
        // Every write reached the disk: a later failure is told again.
        m_settingFailureShown = false;
    } catch (const Failure& failure) {
        tellSettingFailure(failure);
    }
}

void MainWindow::throwPendingSettingFailure()
{
    if (m_pendingSettingFailure.isEmpty())
        return;
    const QString description = std::exchange(m_pendingSettingFailure, QString());
    throw Failure(description);
}

void MainWindow::oneFileForAllChosen()
{
    store(QString::fromUtf16(settingKey::saveOption), QStringLiteral("1"));
}

void MainWindow::oneFilePerInputChosen()
{
    store(QString::fromUtf16(settingKey::saveOption), QStringLiteral("2"));
}

void MainWindow::outputFormChosen()
{
    const auto truth = [](const OptionButton* b) { return b->isChecked() ? QStringLiteral("True") : QStringLiteral("False"); };
    store(QString::fromUtf16(settingKey::byRowOption), truth(m_byRowOption));
    store(QString::fromUtf16(settingKey::textOption), truth(m_textOption));
    store(QString::fromUtf16(settingKey::byColumnOption), truth(m_byColumnOption));
}

void MainWindow::useFilterToggled()
{
    store(QString::fromUtf16(settingKey::useFilter), m_useFilterBox->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    m_filterEdit->setEnabled(m_useFilterBox->isChecked());
}

void MainWindow::filterTextChanged()
{
    // The box is edited while it is enabled only: a change made while it is disabled
    // (through an assistive technology's text interface) is taken back, not stored.
    if (!m_filterEdit->isEnabled() && !m_loading) {
        const QSignalBlocker unheard(m_filterEdit);
        m_filterEdit->setText(m_storedFilterText);
        return;
    }
    m_storedFilterText = m_filterEdit->text();
    store(QString::fromUtf16(settingKey::filterText), m_filterEdit->text());
}

void MainWindow::outputFolderChanged()
{
    store(QString::fromUtf16(settingKey::outputFolder), m_outputFolderEdit->text());
}

void MainWindow::setOption(OptionButton* button, bool selected)
{
    if (selected) {
        button->setChecked(true);
        return;
    }
    // A stored "False" clears the button, even when that leaves its group with no
    // selection; clearing fires no handler.
    if (button->isChecked()) {
        const QSignalBlocker blocker(button);
        button->setAutoExclusive(false);
        button->setChecked(false);
        button->setAutoExclusive(true);
    }
}

} // namespace corvane
