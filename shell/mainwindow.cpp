#include "shell/mainwindow.h"

#include "shell/accessibility.h"

#include <QSignalBlocker>

#include "commands/choosefieldscommand.h"
#include "commands/filtercommands.h"
#include "commands/outputfoldercommand.h"
#include "commands/samplecommand.h"
#include "commands/samplesnapshot.h"
#include "commands/startcommand.h"
#include "engine/base/textvalues.h"
#include "engine/run/extractionrun.h"
#include "engine/run/runoptions.h"
#include "engine/base/errorreport.h"
#include "engine/base/failure.h"
#include "engine/base/procedure.h"
#include "engine/base/fileoperations.h"
#include "engine/base/paths.h"
#include "filelist/filelistcommands.h"
#include "filelist/filelistview.h"
#include "services/apptitle.h"
#include "services/settingkeys.h"
#include "shell/controllist.h"
#include "shell/windowlayout.h"
#include "shell/controls.h"
#include "shell/palette.h"
#include "shell/progressbar.h"
#include "services/prompts.h"
#include "services/settingsstore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPixmap>
#include <QShortcut>
#include <QStandardPaths>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace corvane {

// One control of the window: its kind, the frame it stands in (the window's own name:
// the window), its object name, its caption, and its place in twips.
struct ControlPlace {
    ControlKind kind;
    const char* frame;
    const char* name;
    const char* caption;
    int left, top, width, height;
};

namespace {

// Every control, in the design's creation order, which is also its tab order.
constexpr ControlPlace kControls[] = {
#define CORVANE_CONTROL_PLACE(member, name, kind, frame, caption, left, top, width, height) \
    { ControlKind::kind, objectName::frame, objectName::member, caption, left, top, width, height },
    CORVANE_WINDOW_CONTROLS(CORVANE_CONTROL_PLACE)
#undef CORVANE_CONTROL_PLACE
};

} // namespace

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

void MainWindow::buildControls()
{
    setFixedSize(pixels(kWindowWidthTwips), pixels(kWindowHeightTwips)); // 536 x 666 at 96 dpi
    setFont(arialBold(9));
    setPalette(windowPalette());
    setBackground(this, Qt::white);
    setMouseTracking(true);

    QList<QWidget*> tabOrder;
    for (const ControlPlace& place : kControls) {
        QWidget* control = makeControl(place);
        if (place.kind != ControlKind::Frame && place.kind != ControlKind::Label)
            tabOrder.append(control);
    }
#define CORVANE_CONTROL_LOOKUP(member, name, kind, ...) m_##member = control<ControlClassOf<ControlKind::kind>>(objectName::member);
    CORVANE_WINDOW_CONTROLS(CORVANE_CONTROL_LOOKUP)
#undef CORVANE_CONTROL_LOOKUP

    m_fileList->setToolTip(QStringLiteral(
        "Drag and drop files here. Double-click item to remove it. Move | line to right and out of window to reveal full names."));
    m_fileList->setBusyTest([this] { return isBusy(); });
    m_fileList->setPointerReset([this] {
        if (!isBusy())
            setMousePointer(Default);
    });
    m_fileList->setDragCursorFile(m_context.programFolder + QStringLiteral("/drag.ico"));
    m_oneFileForAllOption->setChecked(true);
    m_textOption->setChecked(true);
    m_progressBar->setFocusPolicy(Qt::NoFocus);
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    makeWindowAccessible(this);
}

// Makes one control of the table, in its frame, with the look of its kind.
QWidget* MainWindow::makeControl(const ControlPlace& place)
{
    QWidget* parent = place.frame == objectName::window ? static_cast<QWidget*>(this) : control<QGroupBox>(place.frame);
    const QRect geometry = twips(place.left, place.top, place.width, place.height);
    const QString caption = QString::fromUtf8(place.caption);
    switch (place.kind) {
    case ControlKind::FileList: {
        auto* list = make<FileListView>(parent, place.name, geometry);
        // The style's own one-pixel frame falls between the device's pixels at scales
        // such as 1.25 and 1.5, where the list's inside paints over it and the empty
        // list, the drop area, cannot be seen; a style sheet's border keeps whole pixels.
        list->setStyleSheet(QStringLiteral("QTreeView#%1 { border: 1px solid palette(mid); }").arg(QLatin1String(place.name)));
        return list;
    }
    case ControlKind::ProgressBar:
        return make<ProgressBar>(parent, place.name, geometry);
    case ControlKind::Button: {
        auto* button = make<QPushButton>(parent, place.name, geometry);
        button->setText(caption);
        button->setFont(arialBold(11.25));
        QPalette palette = button->palette();
        palette.setColor(QPalette::Button, Qt::white);
        button->setPalette(palette);
        button->setMouseTracking(true);
        button->setAttribute(Qt::WA_NoMousePropagation);
        button->installEventFilter(this);
        fitCaption(button);
        return button;
    }
    case ControlKind::Frame: {
        auto* frame = make<QGroupBox>(parent, place.name, geometry);
        frame->setTitle(caption);
        setBackground(frame, Qt::white);
        frame->setMouseTracking(true);
        frame->installEventFilter(this);
        fitCaption(frame);
        return frame;
    }
    case ControlKind::Option: {
        auto* option = make<OptionButton>(parent, place.name, geometry);
        option->setText(caption);
        option->setAttribute(Qt::WA_NoMousePropagation);
        fitCaption(option);
        return option;
    }
    case ControlKind::TextBox: {
        auto* edit = make<QLineEdit>(parent, place.name, geometry);
        edit->setAttribute(Qt::WA_NoMousePropagation);
        return edit;
    }
    case ControlKind::Label: {
        auto* label = make<QLabel>(parent, place.name, geometry);
        label->setText(caption);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        fitTextInBox(label);
        label->setToolTip(label->text());
        label->setAttribute(Qt::WA_NoMousePropagation);
        return label;
    }
    case ControlKind::CheckBox: {
        auto* box = make<CheckBox>(parent, place.name, geometry);
        box->setText(caption);
        box->setAttribute(Qt::WA_NoMousePropagation);
        fitCaption(box);
        return box;
    }
    }
    return nullptr;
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

// ---- Start-up ----------------------------------------------------------------------

QString MainWindow::desktopFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty())
        throw Failure(QStringLiteral("The desktop folder could not be found"));
    return desktop + kSeparator;
}

void MainWindow::applySkin()
{
    const QString skinFile = m_context.programFolder + QStringLiteral("/x/o.cjs");
    if (!QFileInfo(skinFile).isFile())
        return;
    const QColor buttonFace = style()->standardPalette().color(QPalette::Button);
    setBackground(this, buttonFace);
    for (QWidget* child : findChildren<QWidget*>()) {
        if (qobject_cast<QRadioButton*>(child) || qobject_cast<QCheckBox*>(child) || qobject_cast<QGroupBox*>(child)
            || qobject_cast<QLabel*>(child))
            setBackground(child, buttonFace);
    }
    QFile file(skinFile);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Cannot load the skin %1: %2").arg(skinFile, file.errorString()));
    setStyleSheet(QString::fromUtf8(file.readAll()));
}

void MainWindow::loadCustomCursor()
{
    const QString path = m_context.programFolder + QStringLiteral("/HAND-M.CUR");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Cannot read the cursor %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    QPixmap picture;
    if (!picture.loadFromData(bytes, "ICO") || picture.isNull())
        throw Failure(QStringLiteral("The cursor %1 is not a picture that can be loaded").arg(path));
    // Qt's reader drops the hotspot of a cursor file: it is read from the file itself.
    int hotX = -1, hotY = -1;
    const auto word = [&](int at) { return int(uchar(bytes[at])) | (int(uchar(bytes[at + 1])) << 8); };
    if (bytes.size() >= 14 && word(2) == 2) {
        hotX = word(10);
        hotY = word(12);
    }
    m_customCursor = QCursor(picture, hotX, hotY);
    m_hasCustomCursor = true;
}

void MainWindow::placeOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize whole = size() + frameAllowance(*screen);
    move(area.x() + std::max(0, (area.width() - whole.width()) / 2),
        area.y() + std::max(0, (area.height() - whole.height()) / 2));
}

void MainWindow::load()
{
    Procedure proc(QString::fromUtf16(location::formLoad), m_context.prompts);
    SettingsStore& settings = *m_context.settings;
    m_loading = true;
    const auto read = [&](const char16_t* key, const QString& fallback) {
        return settings.readSetting(QString::fromUtf16(key), fallback);
    };

    proc.step(100, [&] { applySkin(); });
    proc.step(102, [&] {
        setWindowTitle(kProductName);
        QIcon icon;
        for (const int size : { 16, 32, 48, 64, 128, 256 })
            icon.addFile(QStringLiteral(":/corvane/%1x%1/apps/corvane.png").arg(size), QSize(size, size));
        setWindowIcon(icon);
        setAppTitle();
    });
    if (proc.test(104, [&] { return fileExists(m_context.programFolder + QStringLiteral("/HAND-M.CUR")); }))
        proc.step(106, [&] { loadCustomCursor(); });
    proc.step(110, [&] {
        if (read(settingKey::snapshot, QString()).isEmpty())
            buildSampleSnapshot(settings, m_context.programFolder);
    });
    proc.step(130, [&] {
        if (read(settingKey::snapshot, QString()).isEmpty())
            buildSampleSnapshot(settings, m_context.programFolder);
    });
    proc.step(132, [&] { m_fileList->setHeaderLabels({ QStringLiteral("File(s)") }); });
    proc.step(134, [&] { m_fileList->setColumnWidth(0, pixels(7000)); });
    proc.step(136, [&] {
        m_filterEdit->setText(read(settingKey::filterText, QString()));
        throwPendingSettingFailure();
    });
    proc.step(138, [&] {
        // The desktop is asked for only when there is no stored folder.
        const QString stored = settings.contains(QString::fromUtf16(settingKey::outputFolder))
            ? settings.readSetting(QString::fromUtf16(settingKey::outputFolder))
            : desktopFolder();
        m_outputFolderEdit->setText(stored);
        throwPendingSettingFailure();
    });
    if (proc.test(140, [&] { return toInt16(read(settingKey::saveOption, QStringLiteral("1"))) == 1; })) {
        proc.step(142, [&] {
            m_oneFileForAllOption->setChecked(true);
            throwPendingSettingFailure();
        });
    } else {
        proc.step(144, [&] {
            m_oneFilePerInputOption->setChecked(true);
            throwPendingSettingFailure();
        });
    }
    proc.step(146, [&] {
        setOption(m_byRowOption, toTruthValue(read(settingKey::byRowOption, QStringLiteral("0"))));
        throwPendingSettingFailure();
    });
    proc.step(148, [&] {
        setOption(m_textOption, toTruthValue(read(settingKey::textOption, QStringLiteral("1"))));
        throwPendingSettingFailure();
    });
    proc.step(150, [&] {
        setOption(m_byColumnOption, toTruthValue(read(settingKey::byColumnOption, QStringLiteral("0"))));
        throwPendingSettingFailure();
    });
    proc.step(152, [&] {
        m_useFilterBox->setChecked(numericValue(read(settingKey::useFilter, QStringLiteral("0"))) == 1);
        throwPendingSettingFailure();
    });
    if (proc.test(154, [&] { return m_useFilterBox->isChecked(); }))
        proc.step(156, [&] { m_filterEdit->setEnabled(true); });
    else
        proc.step(158, [&] { m_filterEdit->setEnabled(false); });
    m_loading = false;
}

} // namespace corvane
