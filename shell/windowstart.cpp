/*
 * Builds the main window from one table of controls and brings it to its starting state.
 * buildControls() makes a widget for each row of kControls through makeControl(), then expands the
 * same table again to point the typed members at those widgets by object name. load() has to come
 * after it, since it sets the members directly: its numbered steps apply the skin, title, icon and
 * pointer, store a sample snapshot when there is none, and copy the stored choices into the
 * controls. placeOnScreen() relies on the fixed size buildControls() gives the window.
 */
#include "shell/mainwindow.h"

#include "commands/samplesnapshot.h"
#include "engine/base/errorreport.h"
#include "engine/base/failure.h"
#include "engine/base/fileoperations.h"
#include "engine/base/paths.h"
#include "engine/base/procedure.h"
#include "engine/base/textvalues.h"
#include "filelist/filelistview.h"
#include "services/apptitle.h"
#include "services/prompts.h"
#include "services/settingkeys.h"
#include "services/settingsstore.h"
#include "shell/accessibility.h"
#include "shell/controllist.h"
#include "shell/controls.h"
#include "shell/palette.h"
#include "shell/progressbar.h"
#include "shell/windowlayout.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>

#include <algorithm>

// The window's making and its start: every control of the table in its place and with
// the look of its kind, the skin, the pointer, the place on the screen, and the choices
// the settings store restores.

namespace corvane {

// One control of the window: its kind, the frame it stands in (the window's own name:
// the window), its object name, its caption, and its place in twips.
struct ControlPlace {
    ControlKind kind;
    // Compared by address with objectName::window in makeControl(), so a row must use the constant
    // itself, not another string of the same text. A frame's own row must stand before the rows of
    // the controls inside it.
    const char* frame;
    const char* name;
    const char* caption;
    // Counted from the corner of the frame, not of the window, as Qt places a child within its
    // parent.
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

void MainWindow::buildControls()
{
    setFixedSize(pixels(kWindowWidthTwips), pixels(kWindowHeightTwips)); // 536 x 666 at 96 dpi
    // Set before any control is made: children take over the window's font, and the fitting
    // functions shrink a caption from the font its control has.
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
// The second use of the table: the row's kind gives the class of the member, and the object name
// set by make() finds the widget. It must follow the loop above, which creates them.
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
    // The choices of a window with nothing restored yet; load() sets both groups again from the
    // store.
    m_oneFileForAllOption->setChecked(true);
    m_textOption->setChecked(true);
    // The progress bar is in tabOrder like any kind but frames and labels; without a focus policy
    // Tab passes over it.
    m_progressBar->setFocusPolicy(Qt::NoFocus);
    // Links neighbours in pairs: for A, B, C it sets A to B, then B to C. With fewer than two
    // controls nothing is linked.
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
        // Last, because it measures the text in the font set above; a caption or font changed
        // later would need fitting again.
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
        // Needs the text and the word wrap already set: it asks the label how high the wrapped
        // text is at its width.
        fitTextInBox(label);
        // The whole text stays readable here even when the smallest allowed font still does not
        // fit the box.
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

// Returns the folder with a separator at its end, so that a file name can be appended. Throws
// Failure when Qt knows no desktop folder.
QString MainWindow::desktopFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty())
        throw Failure(QStringLiteral("The desktop folder could not be found"));
    return desktop + kSeparator;
}

// The skin is optional: without its file the window keeps the white ground from buildControls().
void MainWindow::applySkin()
{
    const QString skinFile = m_context.programFolder + QStringLiteral("/x/o.cjs");
    if (!QFileInfo(skinFile).isFile())
        return;
    // Taken from the style, since the window's own palette was replaced in buildControls().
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
    // Set on the window, the sheet reaches the controls inside it too; the file list's own sheet
    // from makeControl() still wins over it for the list's border.
    setStyleSheet(QString::fromUtf8(file.readAll()));
}

// Both cursor members are set only at the end, so a file that cannot be read or decoded leaves
// them as they were.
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
    // Two bytes, low one first: 0x0A 0x01 gives 10 + 256 = 266. The cast to uchar keeps a byte
    // above 127 from turning negative.
    const auto word = [&](int at) { return int(uchar(bytes[at])) | (int(uchar(bytes[at + 1])) << 8); };
    // Type 2 marks a cursor; in an icon file the same two words mean something else. The 14 bytes
    // are what word(12) needs, as it reads bytes 12 and 13. Otherwise the hotspot stays at -1,
    // which QCursor takes as the picture's centre.
    if (bytes.size() >= 14 && word(2) == 2) {
        hotX = word(10);
        hotY = word(12);
    }
    m_customCursor = QCursor(picture, hotX, hotY);
    m_hasCustomCursor = true;
}

// Centres the window together with its frame. At 96 dpi the 536 x 666 window counts as 544 x 706,
// so an available area of 1920 x 1040 puts it 688 pixels from the left and 167 from the top.
void MainWindow::placeOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize whole = size() + frameAllowance(*screen);
    // Where the whole is larger than the area the offset is 0, not negative, so the title bar
    // stays within reach.
    move(area.x() + std::max(0, (area.width() - whole.width()) / 2),
        area.y() + std::max(0, (area.height() - whole.height()) / 2));
}

void MainWindow::load()
{
    Procedure proc(QString::fromUtf16(location::formLoad), m_context.prompts);
    SettingsStore& settings = *m_context.settings;
    // True while the steps below set the controls, and cleared after the last one: a step added to
    // the restore belongs between the two.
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
    // The cursor file is optional, so its absence is tested for and is not a failure.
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
    // 7000 twips are 467 pixels at 96 dpi, nearly the 536 of the whole window.
    proc.step(134, [&] { m_fileList->setColumnWidth(0, pixels(7000)); });
    // throwPendingSettingFailure() follows the change inside the same step, here and below, so
    // that what it throws is raised under that step's number and not a later one's.
    proc.step(136, [&] {
        m_filterEdit->setText(read(settingKey::filterText, QString()));
        throwPendingSettingFailure();
    });
    // Asks whether the key exists, not whether its text is empty: a stored empty folder is
    // restored as it is, and desktopFolder(), which can throw, is not called for it.
    proc.step(138, [&] {
        // The desktop is asked for only when there is no stored folder.
        const QString stored = settings.contains(QString::fromUtf16(settingKey::outputFolder))
            ? settings.readSetting(QString::fromUtf16(settingKey::outputFolder))
            : desktopFolder();
        m_outputFolderEdit->setText(stored);
        throwPendingSettingFailure();
    });
    // Only 1 means one file for all; a missing value counts as 1, and any other number selects one
    // file per input.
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
    // The three layouts are stored as separate truth values. With nothing stored, by row and by
    // column read as 0 and text as 1, so a new store starts with text.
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
    // Makes the filter field follow the box as restored, whichever way it was set.
    if (proc.test(154, [&] { return m_useFilterBox->isChecked(); }))
        proc.step(156, [&] { m_filterEdit->setEnabled(true); });
    else
        proc.step(158, [&] { m_filterEdit->setEnabled(false); });
    m_loading = false;
}

} // namespace corvane
