/*
 * Drives the program's main window, its commands and its dialogs through their widgets, and checks
 * what the user sees against what reaches the settings store. A harness gives a test its own
 * temporary program folder, a store that logs writes, scripted answers to prompts, and a window
 * built on first use. Files, stored values and answers therefore have to be in place before the
 * step that reads them: the window's load, a command or a modal call. Dialogs that block are
 * handled by a zero timer queued beforehand, which fires inside their event loop. Several tests
 * read pixels from a grabbed picture to judge borders, contrast and text, and two of these swap
 * the application palette and put it back through a scope guard.
 */
#include "commands/outputfoldercommand.h"
#include "commands/filtercommands.h"
#include "commands/samplecommand.h"
#include "commands/samplesnapshot.h"
#include "filelist/filelistview.h"
#include "shell/controls.h"
#include "shell/mainwindow.h"
#include "shell/progressbar.h"
#include "shell/fieldchooser.h"
#include "shell/qtprompts.h"
#include "services/settingsstore.h"
#include "support/scriptedprompts.h"
#include "support/windowcontrols.h"
#include "support/offscreen.h"

#include <QFile>
#include <QTreeWidget>
#include <QDialogButtonBox>
#include <QComboBox>
#include <QDir>
#include <QTimer>
#include <QLineEdit>
#include <QFileDialog>
#include <QHeaderView>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtMath>

using namespace corvane;

namespace {

using Writes = QList<QPair<QString, QString>>;

// A settings store that records every write, in order.
class RecordingSettings : public SettingsStore {
public:
    using SettingsStore::SettingsStore;
    // Logs the write and still passes it on, so a test can check the order and number of writes
    // and also read the stored value back. Repeated writes of one value are logged separately,
    // which the start-up test relies on for its two equal "Snapshot" entries.
    void writeSetting(const QString& key, const QString& value) override
    {
        if (recording)
            writes.append({ key, value });
        SettingsStore::writeSetting(key, value);
    }
    // Off until the harness has stored its starting values, so that those do not show up as writes
    // made by the window.
    bool recording = false;
    Writes writes;
};
using StoredMap = QMap<QString, QString>;

// A program folder, a settings store and the window, all in a temporary folder.
struct Harness {
    // Seeds the store before a window exists, so load() meets the values as if an earlier run had
    // left them. Recording is switched on last, which keeps the seeds out of the log.
    explicit Harness(const QMap<QString, QString>& stored = {}, bool withCursor = false)
        : settings(dir.filePath(QStringLiteral("Corvane.conf")))
    {
        programFolder = dir.filePath(QStringLiteral("program"));
        QDir().mkpath(programFolder);
        // Without this copy the window finds no cursor file in the program folder, and the custom
        // pointer is expected to be the plain arrow.
        if (withCursor)
            QFile::copy(QStringLiteral(CORVANE_SOURCE_DIR "/assets/HAND-M.CUR"), programFolder + QStringLiteral("/HAND-M.CUR"));
        for (auto it = stored.begin(); it != stored.end(); ++it)
            settings.writeSetting(it.key(), it.value());
        settings.recording = true;
    }

    // Builds the window on first use and returns the same one afterwards. The delay lets a test
    // put samples or a skin into the program folder before the constructor runs. The window is not
    // loaded here.
    MainWindow& window()
    {
        if (!form)
            form = std::make_unique<MainWindow>(MainWindowContext { &prompts, &settings, programFolder });
        return *form;
    }

    // Runs load() at every call, on the same window. Tests call it once and keep the reference,
    // since a second call would repeat the start-up writes.
    MainWindow& loaded()
    {
        // window() fills the pointer that the next line dereferences, so this call has to come
        // first.
        window().load();
        return *form;
    }

    // Creates the Samples folder if needed and puts a small file in it. It can be called before
    // the load, to be part of the recording, or after it, to show that late files are left out.
    void addSample(const QString& name)
    {
        QDir().mkpath(programFolder + QStringLiteral("/Samples"));
        QFile file(programFolder + QStringLiteral("/Samples/") + name);
        file.open(QIODevice::WriteOnly);
        file.write("sample");
    }

    // The order of these members matters. The folder comes first because the settings path is
    // derived from it during construction. Members are destroyed in reverse, so the window goes
    // first, while the prompts and settings it points to still exist, and the folder is removed
    // last.
    QTemporaryDir dir;
    QString programFolder;
    ScriptedPrompts prompts;
    RecordingSettings settings;
    // A reference to the store's own log, so clearing it through the harness empties the list that
    // later writes are appended to.
    Writes& writes = settings.writes;
    std::unique_ptr<MainWindow> form;
};

// The default output folder as the window shows and stores it, with the closing slash that
// QStandardPaths does not add.
QString desktop()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + u'/';
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills a table, and the
// slot with the same name before that ending runs once for each row. State is kept in locals, so a
// test does not depend on what another left in a window or store.
class TestWindow : public QObject {
    Q_OBJECT

private slots:
    // Fixes the defaults that the rows of restoreStoredChoices start from: Option1 and Option3
    // selected, the filter off and its box disabled, and the desktop as the output folder.
    void startWithEmptyStore()
    {
        Harness h;
        MainWindow& w = h.loaded();
        QVERIFY(h.prompts.unexpected.isEmpty());
        QCOMPARE(w.windowTitle(), QStringLiteral("Corvane"));
        QCOMPARE(ui(w).fileList->headerItem()->text(0), QStringLiteral("File(s)"));
        QCOMPARE(ui(w).fileList->columnCount(), 1);
        QCOMPARE(ui(w).fileList->columnWidth(0), 467);
        QCOMPARE(ui(w).filterEdit->text(), QString());
        QVERIFY(!ui(w).filterEdit->isEnabled());
        QCOMPARE(ui(w).outputFolderEdit->text(), desktop());
        QVERIFY(ui(w).oneFileForAllOption->isChecked() && ui(w).textOption->isChecked());
        QVERIFY(!ui(w).useFilterBox->isChecked());
        QCOMPARE(ui(w).progressBar->text(), QStringLiteral("Progress Bar"));
        // No samples: the empty recording is taken twice; the desktop default is stored.
        QCOMPARE(h.writes, (Writes { { "Snapshot", "" }, { "Snapshot", "" }, { "Text3", desktop() } }));
        // Without the cursor file the pointer over a button is the arrow.
        w.setMousePointer(MainWindow::Custom);
        QCOMPARE(w.cursor().shape(), Qt::ArrowCursor);
        w.setMousePointer(MainWindow::Default);
    }

    // A row stores just the keys it names, so the rest fall back to their defaults. The expected
    // button names are listed in the order Option1 to Option5, because the test joins them in that
    // order.
    void restoreStoredChoices_data()
    {
        QTest::addColumn<StoredMap>("stored");
        QTest::addColumn<QString>("selected"); // the selected buttons
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("text3");
        QTest::addColumn<QString>("errorLine"); // "at line N" of the one report, or empty

        using Map = QMap<QString, QString>;
        // Both 2 and 7 end on Option2 without a report, so a number outside the pair is accepted.
        // Text that is not a number leaves Option1 selected and gives one error report.
        QTest::newRow("option 2") << Map { { "Option", "2" } } << "Option2 Option3" << false << desktop() << "";
        QTest::newRow("option 7") << Map { { "Option", "7" } } << "Option2 Option3" << false << desktop() << "";
        QTest::newRow("option not a number") << Map { { "Option", "x" } } << "Option1 Option3" << false << desktop()
                                             << "at line 140";
        // The output options are stored as three separate truth values, not as one number. The
        // rows therefore switch the default Option3 off explicitly as well as switching another
        // one on.
        QTest::newRow("option5 only") << Map { { "Option5", "True" }, { "Option3", "False" }, { "Option4", "False" } }
                                      << "Option1 Option5" << false << desktop() << "";
        // The words True and False are read in any letter case. An unreadable word, as in the row
        // below, is reported once and leaves Option3 selected.
        QTest::newRow("option4 any case") << Map { { "Option4", "tRUE" }, { "Option3", "false" } }
                                          << "Option1 Option4" << false << desktop() << "";
        QTest::newRow("option3 unreadable") << Map { { "Option3", "maybe" } } << "Option1 Option3" << false << desktop()
                                            << "at line 148";
        // Of the values tried here, just "1" ticks the box. Both "2" and "x" leave it clear, and
        // unlike a bad option value, "x" is not reported.
        QTest::newRow("check 1") << Map { { "Check1", "1" } } << "Option1 Option3" << true << desktop() << "";
        QTest::newRow("check 2") << Map { { "Check1", "2" } } << "Option1 Option3" << false << desktop() << "";
        QTest::newRow("check x") << Map { { "Check1", "x" } } << "Option1 Option3" << false << desktop() << "";
        // A stored empty folder differs from a missing key: the empty text is kept, while a
        // missing key gives the desktop.
        QTest::newRow("empty folder kept") << Map { { "Text3", "" } } << "Option1 Option3" << false << "" << "";
        QTest::newRow("stored folder") << Map { { "Text3", "/srv/out/" } } << "Option1 Option3" << false << "/srv/out/" << "";
    }

    void restoreStoredChoices()
    {
        QFETCH(StoredMap, stored);
        QFETCH(QString, selected);
        QFETCH(bool, checked);
        QFETCH(QString, text3);
        QFETCH(QString, errorLine);
        Harness h(stored);
        // Has to be set before loaded(), because the report is raised while the window loads.
        h.prompts.errorsExpected = errorLine.isEmpty() ? 0 : 1;
        MainWindow& w = h.loaded();
        QVERIFY2(h.prompts.unexpected.isEmpty(), qPrintable(h.prompts.unexpected.join(u'\n')));
        if (!errorLine.isEmpty()) {
            QCOMPARE(h.prompts.errors.size(), 1);
            // The report must name the routine and, straight after it, the line, so the two are
            // compared as one joined piece of text.
            QVERIFY(h.prompts.errors[0].contains(QStringLiteral("in Corvix2021/08/31.Form1.Form_Load ") + errorLine));
        }
        QStringList on;
        // The order of this list decides the order of the joined names. Reordering it would break
        // the expected strings in the table.
        for (OptionButton* b : { ui(w).oneFileForAllOption, ui(w).oneFilePerInputOption, ui(w).textOption, ui(w).byRowOption, ui(w).byColumnOption }) {
            if (b->isChecked())
                on << b->objectName();
        }
        QCOMPARE(on.join(u' '), selected);
        QCOMPARE(ui(w).useFilterBox->isChecked(), checked);
        // The filter box can be typed in exactly when its tick box is set, after a restore as well
        // as after a click.
        QCOMPARE(ui(w).filterEdit->isEnabled(), checked);
        QCOMPARE(ui(w).outputFolderEdit->text(), text3);
    }

    // Each change by the user has to be in the store straight away, without a separate save step.
    // The exact write lists also catch handlers that fire too often or in another order.
    void changeHandlersStoreAtOnce()
    {
        Harness h;
        MainWindow& w = h.loaded();
        // Drops the writes made during the load, so the lists below hold just those caused by the
        // clicks.
        h.writes.clear();
        QTest::mouseClick(ui(w).byColumnOption, Qt::LeftButton);
        // One click writes the whole group: the two options that are off first, then the chosen
        // one. Option4 is written as False although it was not selected before.
        QCOMPARE(h.writes, (Writes { { "Option4", "False" }, { "Option3", "False" }, { "Option5", "True" } }));
        h.writes.clear();
        // Option2 is clicked first because Option1 is already selected at the start, so clicking
        // that one would change nothing. The pair then gives the values 2 and 1 under a single
        // key.
        ui(w).oneFilePerInputOption->click();
        ui(w).oneFileForAllOption->click();
        QCOMPARE(h.writes, (Writes { { "Option", "2" }, { "Option", "1" } }));
        h.writes.clear();
        ui(w).useFilterBox->click();
        QVERIFY(ui(w).filterEdit->isEnabled());
        // Each key press is stored by itself, so typing "ab" gives the writes "a" and "ab".
        QTest::keyClicks(ui(w).filterEdit, QStringLiteral("ab"));
        // Clearing the tick disables the box but keeps its text. The list below has no further
        // Text2 write, just Check1 going back to 0.
        ui(w).useFilterBox->click();
        QVERIFY(!ui(w).filterEdit->isEnabled());
        QCOMPARE(ui(w).filterEdit->text(), QStringLiteral("ab"));
        QCOMPARE(h.writes, (Writes { { "Check1", "1" }, { "Text2", "a" }, { "Text2", "ab" }, { "Check1", "0" } }));
        QCOMPARE(h.settings.readSetting(QStringLiteral("Check1")), QStringLiteral("0"));
    }

    // The whole rectangle of an option or check box has to react. Qt's stock radio buttons and
    // check boxes react within an area given by the style, which can end where the caption ends.
    void clickAnywhereOnTheRow()
    {
        Harness h;
        MainWindow& w = h.loaded();
        // Far right of the row, well past the caption's text.
        QTest::mouseClick(ui(w).byRowOption, Qt::LeftButton, {}, QPoint(ui(w).byRowOption->width() - 3, ui(w).byRowOption->height() / 2));
        QVERIFY(ui(w).byRowOption->isChecked());
        // The point lies two pixels from the right edge and two from the top, away from both the
        // box and the caption.
        QTest::mouseClick(ui(w).useFilterBox, Qt::LeftButton, {}, QPoint(ui(w).useFilterBox->width() - 2, 2));
        QVERIFY(ui(w).useFilterBox->isChecked());
    }

    // Follows the example and clear commands with the filter off and on, and then the confirmation
    // that protects a long text.
    void filterButtons()
    {
        Harness h;
        MainWindow& w = h.loaded();
        w.filterCommands().showJpgExample();
        w.filterCommands().showMp3Example();
        // (typed while the filter was in use: a disabled box takes no text)
        ui(w).useFilterBox->setChecked(true);
        ui(w).filterEdit->setText(QStringLiteral("kept"));
        ui(w).useFilterBox->setChecked(false);
        w.filterCommands().clearFilter();
        QCOMPARE(ui(w).filterEdit->text(), QStringLiteral("kept")); // filter not in use: nothing happens

        ui(w).useFilterBox->setChecked(true);
        w.filterCommands().showJpgExample();
        QCOMPARE(ui(w).filterEdit->text(), QStringLiteral("Megapixels,Image Size,Lens Model"));
        w.filterCommands().showMp3Example();
        QCOMPARE(ui(w).filterEdit->text(), QStringLiteral("Genre, File Name, Id3 Size"));
        // The example replaced the text from code, not by typing, and still reached the store.
        QCOMPARE(h.settings.readSetting(QStringLiteral("Text2")), QStringLiteral("Genre, File Name, Id3 Size"));

        // 99 characters are cleared without a question and 100 bring one up. The question list
        // checked further down holds a single entry, which shows that this shorter text asked
        // nothing.
        ui(w).filterEdit->setText(QString(99, u'x'));
        w.filterCommands().clearFilter();
        QCOMPARE(ui(w).filterEdit->text(), QString());

        ui(w).filterEdit->setText(QString(100, u'x'));
        // The answer is queued before the command, which asks for it while it runs. A "no" must
        // leave both the box and the stored text as they were.
        h.prompts.yesNoAnswers.append({ false });
        w.filterCommands().clearFilter();
        QCOMPARE(ui(w).filterEdit->text(), QString(100, u'x'));
        QCOMPARE(h.settings.readSetting(QStringLiteral("Text2")), QString(100, u'x'));
        QCOMPARE(h.prompts.questions, QStringList { QStringLiteral("Are you sure you want to clear this textbox?") });
        h.prompts.yesNoAnswers.append({ true });
        w.filterCommands().clearFilter();
        QCOMPARE(ui(w).filterEdit->text(), QString());
        QVERIFY(h.prompts.unexpected.isEmpty());
    }

    // The rows cover plain paths, characters beyond Latin-1 and the empty text, which must all
    // come back unchanged.
    void scrambleRoundTrips_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << "/opt/corvane/Samples/a.jpg|/opt/corvane/Samples/b.mp3";
        QTest::newRow("non-ASCII") << "/home/jürgen/写真/Ærø ✓.jpg";
        // The bytes decode to U+00FF and U+00FE, followed by 0x7E and 0x7F. These values sit at
        // the top of the 8-bit and 7-bit ranges, where adding a shift would spoil the text if the
        // result were cut to that width.
        QTest::newRow("high bytes") << QString::fromUtf8("\xc3\xbf\xc3\xbe~\x7f");
        QTest::newRow("empty") << "";
    }

    void scrambleRoundTrips()
    {
        QFETCH(QString, text);
        const QString scrambled = shiftEncode(text, kSnapshotKey);
        QCOMPARE(shiftDecode(scrambled, kSnapshotKey), text);
        if (!text.isEmpty())
            QVERIFY(scrambled != text);
        // Pins the scheme itself, which a round trip alone cannot do. The letter a is 97 and m is
        // 109, so the result is the single character 206, with no wrap back into ASCII. A change
        // here would make recordings already stored unreadable.
        QCOMPARE(shiftEncode(QStringLiteral("a"), kSnapshotKey), QString(QChar(u'a' + u'm')));
    }

    // load() records the sample paths, and loadSamples() later adds those recorded files that
    // still exist and are not yet listed. The folder's present content does not decide what is
    // loaded.
    void samplesAreRecordedAndLoaded()
    {
        Harness h;
        // The files are created out of order and before the load, since the load takes the
        // recording. The recorded list is expected in order of name.
        h.addSample(QStringLiteral("b.mp3"));
        h.addSample(QStringLiteral("A.jpg"));
        h.addSample(QStringLiteral("c.png"));
        MainWindow& w = h.loaded();
        const QString base = h.programFolder + QStringLiteral("/Samples/");
        const QStringList recorded { base + "A.jpg", base + "b.mp3", base + "c.png" };
        QCOMPARE(recordedSamplePaths(h.settings), recorded);

        // c.png stays in the recording but is gone from the disk, so it must not turn up in the
        // list.
        QFile::remove(base + QStringLiteral("c.png"));
        h.addSample(QStringLiteral("d.txt")); // added after the recording: not loaded
        ui(w).fileList->addEntry(base + QStringLiteral("a.JPG")); // other case: not the same path
        // One answer for each of the two calls below: the first declines to open the folder, the
        // second accepts. This is why two questions but just one opened folder are expected.
        h.prompts.yesNoAnswers.append({ false, true });
        w.sampleCommand().loadSamples();
        w.sampleCommand().loadSamples();
        // The entry added by hand stays first and the recorded paths follow it. The second call
        // adds nothing, because paths already in the list are skipped.
        QCOMPARE(ui(w).fileList->entries(), (QStringList { base + "a.JPG", base + "A.jpg", base + "b.mp3" }));
        QCOMPARE(h.prompts.questions.size(), 2);
        QVERIFY(h.prompts.questions[0].startsWith(QStringLiteral("Would you like this software to open the folder")));
        QCOMPARE(h.prompts.openedFolders, QStringList { base });
        QVERIFY(h.prompts.unexpected.isEmpty());

        // A second start finds the recording and does not take it again.
        h.writes.clear();
        {
            // A second window on the same store and program folder stands in for the next start of
            // the program. Writes to other keys are allowed, so the check below looks for
            // "Snapshot" alone.
            MainWindow again(MainWindowContext { &h.prompts, &h.settings, h.programFolder });
            again.load();
        }
        QVERIFY(!std::any_of(h.writes.begin(), h.writes.end(), [](const auto& w) { return w.first == u"Snapshot"; }));
    }

    // Plays three picks in a row: an ordinary folder, the root, and a cancel, which the picker
    // reports as an empty string.
    void outputFolderButton()
    {
        Harness h({ { "LastFolder", "/srv/photos" } });
        MainWindow& w = h.loaded();
        h.prompts.folderAnswers.append({ QStringLiteral("/srv/out"), QStringLiteral("/"), QString() });
        w.outputFolderCommand().pickOutputFolder();
        // The box and Text3 get a closing slash while LastFolderDot keeps the path as picked. For
        // the root, which already ends in a slash, none is added.
        QCOMPARE(ui(w).outputFolderEdit->text(), QStringLiteral("/srv/out/"));
        QCOMPARE(h.settings.readSetting(QStringLiteral("LastFolderDot")), QStringLiteral("/srv/out"));
        QCOMPARE(h.settings.readSetting(QStringLiteral("Text3")), QStringLiteral("/srv/out/"));
        w.outputFolderCommand().pickOutputFolder();
        QCOMPARE(ui(w).outputFolderEdit->text(), QStringLiteral("/"));
        w.outputFolderCommand().pickOutputFolder(); // cancel
        // A cancel leaves the box and the stored folder at the values of the pick before it.
        QCOMPARE(ui(w).outputFolderEdit->text(), QStringLiteral("/"));
        QCOMPARE(h.settings.readSetting(QStringLiteral("LastFolderDot")), QStringLiteral("/"));
        // Every pick starts at the folder last used for adding files.
        QCOMPARE(h.prompts.folderStarts, (QStringList { "/srv/photos", "/srv/photos", "/srv/photos" }));
    }

    // Needs the cursor file in the program folder, hence the second harness argument. The window
    // also has to be on screen before the simulated mouse moves.
    void pointerFollowsTheMouse()
    {
        Harness h({}, true);
        MainWindow& w = h.loaded();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The hand from the cursor file over a button, with its hot spot; the arrow
        // elsewhere; the busy pointer wherever it is while busy.
        const auto isHand = [&] { return w.cursor().shape() == Qt::BitmapCursor && w.cursor().hotSpot() == QPoint(11, 1); };
        QTest::mouseMove(ui(w).addFilesButton, QPoint(10, 10));
        QVERIFY(isHand());
        // The window is 536 pixels wide, so x = 531 falls in the margin by its right edge, on the
        // window itself and not on a button.
        QTest::mouseMove(&w, QPoint(531, 300));
        QCOMPARE(w.cursor().shape(), Qt::ArrowCursor);
        QTest::mouseMove(ui(w).outputFolderButton, QPoint(5, 5));
        QVERIFY(isHand());
        // A frame is a child widget too, so this checks that leaving a button for a frame brings
        // the arrow back.
        QTest::mouseMove(ui(w).outputOptionFrame, QPoint(400, 10));
        QCOMPARE(w.cursor().shape(), Qt::ArrowCursor);
        // Busy is set before the pointer reaches the button, to show that hovering does not
        // replace the busy pointer with the hand.
        w.setMousePointer(MainWindow::Busy);
        QTest::mouseMove(ui(w).addFilesButton, QPoint(12, 12));
        QCOMPARE(w.cursor().shape(), Qt::WaitCursor);
    }

    // Compares a window whose program folder holds x/o.cjs with one that has no such file. With
    // the skin, frames and options take the style's button colour; without it the frame is white.
    void skinChangesTheColours()
    {
        Harness h;
        QDir().mkpath(h.programFolder + QStringLiteral("/x"));
        QFile skin(h.programFolder + QStringLiteral("/x/o.cjs"));
        QVERIFY(skin.open(QIODevice::WriteOnly));
        skin.write("QPushButton { color: rgb(1, 2, 3); }");
        // Closing writes the buffered text to disk, which has to happen before the window reads
        // the file.
        skin.close();
        MainWindow& w = h.loaded();
        const QColor face = w.style()->standardPalette().color(QPalette::Button);
        QCOMPARE(ui(w).saveOptionFrame->palette().color(QPalette::Window), face);
        QCOMPARE(ui(w).oneFileForAllOption->palette().color(QPalette::Window), face);
        // Text boxes keep the ground they have without a skin. The temporary harness lives until
        // the end of the full expression, so its window still exists while the colours are
        // compared.
        QCOMPARE(ui(w).outputFolderEdit->palette().color(QPalette::Base), ui(Harness().window()).outputFolderEdit->palette().color(QPalette::Base));
        QVERIFY(w.styleSheet().contains(QStringLiteral("rgb(1, 2, 3)")));

        Harness plain;
        QCOMPARE(ui(plain.loaded()).saveOptionFrame->palette().color(QPalette::Window), QColor(Qt::white));
    }

    void progressTextShowsAsTyped()
    {
        // The bar draws its own text: the same picture as a plain bar showing that text
        // literally, and not the one where "%p" is expanded.
        const auto picture = [](QProgressBar& bar) {
            // Both bars get the same size and value, so a difference between the pictures can come
            // just from the text.
            bar.resize(300, 27);
            bar.setValue(40);
            return bar.grab().toImage();
        };
        ProgressBar ours;
        ours.setText(QStringLiteral("Processing: 100%p.jpg"));
        QCOMPARE(ours.text(), QStringLiteral("Processing: 100%p.jpg"));
        QProgressBar expanded;
        expanded.setFormat(QStringLiteral("Processing: 100%p.jpg"));
        // At 40 of the default 0 to 100, a stock bar turns "100%p.jpg" into "10040.jpg". File
        // names can contain "%p", so the program's bar must show the characters themselves.
        QVERIFY(picture(ours) != picture(expanded));
        ours.setText(QStringLiteral("Processing: a.jpg"));
        QProgressBar literal;
        literal.setFormat(QStringLiteral("Processing: a.jpg"));
        // With no placeholder in the text the two must match pixel for pixel, which shows that the
        // bar's own drawing looks like the stock one.
        QCOMPARE(picture(ours), picture(literal));
    }

    void geometryFollowsTheDesign_data()
    {
        // Every control of the window's table, at its place in the window: a control in
        // a frame is placed within the frame.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("twips"); // relative to the window
        struct Placed {
            QString member;
            const char* name;
            QString frame;
            QRect twips;
        };
        // The control table is a macro that calls its argument once for each control. Here it
        // yields one Placed entry each, with the member and frame identifiers turned into strings
        // so they can be matched below. A control added to the table is tested without a change
        // here.
        const QList<Placed> controls {
#define CORVANE_TEST_PLACE(member, name, kind, frame, caption, left, top, width, height) \
    { QStringLiteral(#member), name, QStringLiteral(#frame), QRect(left, top, width, height) },
            CORVANE_WINDOW_CONTROLS(CORVANE_TEST_PLACE)
#undef CORVANE_TEST_PLACE
        };
        for (const Placed& control : controls) {
            QRect twips = control.twips;
            // Adds the frame's corner to the control's own. A control whose frame name matches no
            // member keeps its position. The shift is applied for one level, so a frame's own
            // position is taken as relative to the window.
            for (const Placed& frame : controls) {
                if (frame.member == control.frame)
                    twips.translate(frame.twips.topLeft());
            }
            QTest::newRow(control.name) << QString::fromLatin1(control.name) << twips;
        }
    }

    void geometryFollowsTheDesign()
    {
        QFETCH(QString, name);
        QFETCH(QRect, twips);
        Harness h;
        MainWindow& w = h.loaded();
        const QImage image = w.grab().toImage();
        QCOMPARE(image.size(), QSize(536, 666));
        auto* control = w.findChild<QWidget*>(name);
        QVERIFY(control);
        QVERIFY(control->isVisibleTo(&w));
        // mapTo adds up the offsets of the parents, which makes the position comparable with the
        // table's window-relative one.
        const QRect actual(control->mapTo(&w, QPoint(0, 0)), control->size());
        // A twip is 1/1440 inch, so at 96 dpi 15 twips make one pixel; 7275 twips, for example,
        // give 485 pixels. Position may differ by one because the frame and the control are
        // rounded separately: 7 and 7 twips round to 0 and 0, but their sum of 14 rounds to 1.
        // Sizes are rounded once and must match exactly.
        const QRect expected(qRound(twips.x() / 15.0), qRound(twips.y() / 15.0), qRound(twips.width() / 15.0),
            qRound(twips.height() / 15.0));
        // Nested controls may be one pixel off where both positions were rounded.
        QVERIFY2(qAbs(actual.x() - expected.x()) <= 1 && qAbs(actual.y() - expected.y()) <= 1
                && actual.size() == expected.size(),
            qPrintable(QStringLiteral("%1: %2,%3 %4x%5").arg(name).arg(actual.x()).arg(actual.y()).arg(actual.width()).arg(actual.height())));
    }

    // Takes the chooser through a whole visit: ticks taken over from the filter, search, changed
    // ticks, sorting and OK.
    void fieldChooserThroughItsWidgets()
    {
        const QList<FieldChoice> fields { { QStringLiteral("File Name"), 3, QStringLiteral("a.jpg") },
            { QStringLiteral("Lens Model"), 1, QStringLiteral("Corvane 35mm F2") },
            { QStringLiteral("Image Size"), 2, QStringLiteral("32x24") } };
        // The filter's entries are untidy on purpose. " Lens Model" has to match its field without
        // the leading blank, "Nowhere" becomes a fourth row after the three fields, and the empty
        // entry is dropped.
        FieldChooserDialog dialog(fields, 3, { QStringLiteral(" Lens Model"), QStringLiteral("Nowhere"), QString() });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* rows = dialog.findChild<QTreeWidget*>();
        QVERIFY(rows);
        // The filter's entries come ticked; one that no file holds is shown as such.
        QCOMPARE(rows->topLevelItemCount(), 4);
        QCOMPARE(rows->topLevelItem(1)->text(1), QStringLiteral("1 of 3"));
        QCOMPARE(rows->topLevelItem(3)->text(0), QStringLiteral("Nowhere"));
        QCOMPARE(rows->topLevelItem(3)->text(1), QStringLiteral("in no file"));
        // Names come back in row order, including the one that no file holds, so that opening the
        // chooser and pressing OK does not lose it.
        QCOMPARE(dialog.chosenNames(), (QStringList { QStringLiteral("Lens Model"), QStringLiteral("Nowhere") }));
        // Typing narrows the rows.
        QTest::keyClicks(dialog.findChild<QLineEdit*>(), QStringLiteral("size"));
        int shown = 0;
        for (int i = 0; i < rows->topLevelItemCount(); ++i)
            shown += !rows->topLevelItem(i)->isHidden();
        // Just "Image Size" contains the typed text, and it is matched whatever the letter case.
        QCOMPARE(shown, 1);
        // Tick by the row's box, untick the entry no file holds, sort by count, OK.
        rows->topLevelItem(2)->setCheckState(0, Qt::Checked);
        rows->topLevelItem(3)->setCheckState(0, Qt::Unchecked);
        dialog.findChild<QComboBox*>()->setCurrentIndex(FieldChooserDialog::ByCount);
        // Sorting by count puts Image Size, in two files, ahead of Lens Model, in one, and the
        // chosen names follow that order. Ticks in rows hidden by the search still count.
        QCOMPARE(dialog.chosenNames(), (QStringList { QStringLiteral("Image Size"), QStringLiteral("Lens Model") }));
        QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // The chooser within the screen's work area, its buttons whole, at every screen the
    // window's tests run on (a laptop's 1366 x 768 at 120 and 144 dpi, scaled by up to 2).
    void fieldChooserFitsTheScreen()
    {
        QList<FieldChoice> fields;
        // 76 fields make a list too long to show whole. The counts run through 1, 2 and 3, so none
        // exceeds the total of three files given to the dialog.
        for (int k = 0; k < 76; ++k)
            fields.append({ QStringLiteral("Field %1").arg(k), 1 + k % 3, QStringLiteral("value %1").arg(k) });
        FieldChooserDialog dialog(fields, 3, {});
        // The first, invalid size leaves the dialog at its own opening size. The second is larger
        // than the screens meant here and has to be brought back by fitWithinScreen() before the
        // dialog is shown.
        for (const QSize kept : { QSize(), QSize(4000, 3000) }) {
            if (kept.isValid()) {
                // A size kept from a larger screen.
                dialog.resize(kept);
                dialog.fitWithinScreen();
            }
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            const QRect area = dialog.screen()->availableGeometry();
            // frameGeometry includes the window's frame, so the title bar has to lie within the
            // work area too.
            QVERIFY2(area.contains(dialog.frameGeometry()),
                qPrintable(QStringLiteral("%1x%2 on %3x%4").arg(dialog.width()).arg(dialog.height()).arg(area.width()).arg(area.height())));
            const auto* buttons = dialog.findChild<QDialogButtonBox*>();
            for (const QPushButton* button : { buttons->button(QDialogButtonBox::Ok), buttons->button(QDialogButtonBox::Cancel) }) {
                const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
                QVERIFY(area.contains(onScreen));
                // A button can lie on the screen and still be squeezed, so its height is checked
                // against the least it needs.
                QVERIFY(button->isVisible() && button->height() >= button->minimumSizeHint().height());
            }
            // Some rows of the list still show.
            const auto* rows = dialog.findChild<QTreeWidget*>();
            QVERIFY(rows->viewport()->height() >= rows->sizeHintForRow(0));
            // Hidden so that the next round resizes and shows the dialog afresh.
            dialog.hide();
        }
    }

    // Two ways from the search box to the rows: Return directly, or Tab twice.
    void fieldChooserByKeyboard_data()
    {
        QTest::addColumn<QList<int>>("toTheRows");
        QTest::newRow("Return") << QList<int> { Qt::Key_Return };
        QTest::newRow("Tab Tab") << QList<int> { Qt::Key_Tab, Qt::Key_Tab };
    }

    void fieldChooserByKeyboard()
    {
        // Search, move to the rows, tick the row shown, OK: all by keyboard. The rows
        // hidden by the search are never ticked or unticked behind the user's back.
        QFETCH(QList<int>, toTheRows);
        const QList<FieldChoice> fields { { QStringLiteral("File Name"), 3, QStringLiteral("a.jpg") },
            { QStringLiteral("Lens Model"), 1, QStringLiteral("Corvane 35mm F2") },
            { QStringLiteral("Artist"), 2, QStringLiteral("Someone") } };
        FieldChooserDialog dialog(fields, 3, { QStringLiteral("Lens Model") });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* search = dialog.findChild<QLineEdit*>();
        auto* rows = dialog.findChild<QTreeWidget*>();
        // The row in hand before the search is one the search then hides.
        rows->setCurrentItem(rows->topLevelItem(1));
        // The search box has the focus on opening, even though a row has been made current.
        QCOMPARE(QApplication::focusWidget(), search);
        // This leaves Artist as the one visible row. Lens Model, which was current and is ticked,
        // becomes hidden.
        QTest::keyClicks(search, QStringLiteral("art"));
        // Each key goes to whichever widget has the focus at that moment, so the second Tab starts
        // from where the first one led.
        for (const int key : toTheRows)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        // Return in the search box moves to the rows and must not accept the dialog.
        QVERIFY(dialog.isVisible());
        QCOMPARE(QApplication::focusWidget(), rows);
        QTest::keyClick(rows, Qt::Key_Space);
        // Had the space bar still acted on the hidden current row, Lens Model would be gone from
        // this list and Artist missing.
        QCOMPARE(dialog.chosenNames(), (QStringList { QStringLiteral("Lens Model"), QStringLiteral("Artist") }));
        QTest::keyClick(rows, Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void fieldChooserOffersOkOnlyWithATick()
    {
        const QList<FieldChoice> fields { { QStringLiteral("File Name"), 3, QStringLiteral("a.jpg") } };
        // With no filter entries nothing is ticked at first, which is the state in which OK must
        // be unavailable.
        FieldChooserDialog dialog(fields, 3, {});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        QVERIFY(!ok->isEnabled());
        auto* rows = dialog.findChild<QTreeWidget*>();
        rows->setFocus();
        // Return on the rows normally accepts, as in fieldChooserByKeyboard, but without a tick it
        // must leave the dialog open.
        QTest::keyClick(rows, Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        QTest::keyClick(rows, Qt::Key_Space);
        QVERIFY(ok->isEnabled());
        // Taking the last tick away has to disable OK again, not just leave it as the first tick
        // set it.
        QTest::keyClick(rows, Qt::Key_Space);
        QVERIFY(!ok->isEnabled());
    }

    void fieldChooserKeepsAUsableSize()
    {
        // However small it was left, the chooser opens with several rows and its columns
        // readable; its size is kept for next time.
        Harness h({ { QStringLiteral("FieldChooserSize"), QStringLiteral("240x160") } });
        QtPrompts prompts;
        prompts.setSettings(&h.settings);
        QList<FieldChoice> fields;
        for (int i = 0; i < 30; ++i)
            fields.append({ QStringLiteral("Field %1").arg(i), 1, QStringLiteral("value %1").arg(i) });
        int rowsShown = 0;
        int width = 0;
        // chooseFields() blocks in its own event loop, so the inspection is queued before the call
        // and runs once the dialog is up. The results go into locals of the test, which are
        // checked after the call returns.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<FieldChooserDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            auto* rows = dialog->findChild<QTreeWidget*>();
            // Integer division counts whole rows that fit in the visible part of the list.
            rowsShown = rows->viewport()->height() / rows->sizeHintForRow(0);
            width = dialog->width();
            // Ends the modal loop. The cancelled chooser must return no choice, and its size is
            // still expected to be stored.
            dialog->reject();
        });
        QVERIFY(!prompts.chooseFields(fields, 30, {}));
        QVERIFY2(rowsShown >= 8, qPrintable(QString::number(rowsShown)));
        QVERIFY(width >= 64 * QFontMetrics(QApplication::font()).averageCharWidth());
        // The size is stored as width, x, height. Both parts must have grown beyond the 240 and
        // 160 the test began with, so the corrected size replaces the small one.
        const QStringList kept = h.settings.readSetting(QStringLiteral("FieldChooserSize")).split(u'x');
        QCOMPARE(kept.size(), 2);
        QVERIFY(kept[0].toInt() > 240 && kept[1].toInt() > 160);
    }

    void messagesShowTheirWholeTitle()
    {
        QtPrompts prompts;
        int width = 0;
        int titleWidth = 0;
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            QVERIFY(box);
            width = box->width();
            titleWidth = box->fontMetrics().horizontalAdvance(box->windowTitle());
            box->close();
        });
        // The message is very short, so a box sized by its text alone would be too narrow for the
        // title. The title is measured in the box's own font, with 100 pixels to spare beyond it.
        prompts.showMessage(QStringLiteral("Done."));
        QVERIFY2(width > titleWidth + 100, qPrintable(QStringLiteral("%1 for a title of %2").arg(width).arg(titleWidth)));
    }

    void typedFolderIsTakenAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        // Each a prefix of a sibling, or a sibling of a prefix.
        QTest::newRow("prefix of a sibling") << "b";
        QTest::newRow("longer sibling") << "big";
        QTest::newRow("with a trailing separator") << "big/";
    }

    // The folders b, big and bigger lie side by side, so completing or matching by prefix could
    // return a neighbour of the folder that was typed.
    void typedFolderIsTakenAsTyped()
    {
        QFETCH(QString, typed);
        QTemporaryDir root;
        for (const char* name : { "b", "big", "bigger" })
            QVERIFY(QDir(root.path()).mkdir(QLatin1String(name)));
        const QString wanted = root.filePath(typed);
        QtPrompts prompts;
        // The user types the whole path into the picker and presses Return.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            // This is the name Qt gives the line edit in its own file dialog, so the test depends
            // on the picker being that dialog and not the platform's.
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(edit);
            // Keyboard focus follows the active window, so the dialog is made active before its
            // edit asks for the focus.
            QApplication::setActiveWindow(dialog);
            edit->setFocus();
            edit->clear();
            QTest::keyClicks(edit, wanted);
            QTest::keyClick(edit, Qt::Key_Return);
            // If Return did not close the dialog, this does, so pickFolder() returns and the
            // comparison fails instead of the test hanging.
            if (dialog->isVisible())
                dialog->reject();
        });
        const QString chosen = prompts.pickFolder(QStringLiteral("Choose a folder"), root.path());
        // cleanPath removes a trailing separator, so "big/" and "big" count as the same folder.
        QCOMPARE(QDir::cleanPath(chosen), QDir::cleanPath(wanted));
    }

    void captionsShowWhole()
    {
        // Also run at 120 and 144 dpi on a 1366 x 768 screen (the tests tst_window_120dpi,
        // tst_window_144dpi and their _scaled twins).
        Harness h;
        MainWindow& w = h.loaded();
        // Called before show(), so the position and size checked below are those the window opens
        // with.
        w.placeOnScreen();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The whole window lies on the screen, with room for a title bar of 40 pixels.
        const QRect area = w.screen()->availableGeometry();
        QVERIFY2(area.contains(QRect(w.frameGeometry().topLeft(), w.size() + QSize(0, 40))),
            qPrintable(QStringLiteral("%1x%2 at %3,%4 on %5x%6").arg(w.width()).arg(w.height()).arg(w.x()).arg(w.y())
                           .arg(area.width()).arg(area.height())));
        const QImage shot = w.grab().toImage();
        // Pictures are saved just when this variable names a folder; the checks do not depend on
        // it.
        if (qEnvironmentVariableIsSet("CORVANE_SCREENSHOTS"))
            shot.save(qEnvironmentVariable("CORVANE_SCREENSHOTS") + QStringLiteral("/window-%1dpi.png").arg(w.logicalDpiY()));
        const WindowControls c = ui(w);
        // The empty list, where files are dropped, shows its border on every side, in the
        // device's pixels (at a scale such as 1.25 a line can fall between them).
        const double scale = shot.devicePixelRatio();
        const QRect list = c.fileList->geometry();
        // Rounds outwards to whole device pixels, with the last pixel inclusive. At a scale of
        // 1.25, a list from 9 and 467 wide starts at floor(11.25) = 11 and ends at ceil(595) - 1 =
        // 594.
        const QRect device(QPoint(qFloor(list.left() * scale), qFloor(list.top() * scale)),
            QPoint(qCeil((list.left() + list.width()) * scale) - 1, qCeil((list.top() + list.height()) * scale) - 1));
        // Looks at the edge pixel and the two next to it inwards, and takes a lightness below 235
        // as a line, white being 255. The short walk allows for a border that scaling has moved or
        // softened.
        const auto lineNear = [&](QPoint edge, QPoint inward) {
            for (int step = 0; step < 3; ++step) {
                if (shot.pixelColor(edge + step * inward).lightness() < 235)
                    return true;
            }
            return false;
        };
        // Half the height plus a quarter puts this at three quarters of the way down, so the
        // header's own edges cannot pass for the list's border.
        const int middleY = device.center().y() + device.height() / 4; // below the header
        QVERIFY2(lineNear({ device.left(), middleY }, { 1, 0 }), "no left border");
        QVERIFY2(lineNear({ device.right(), middleY }, { -1, 0 }), "no right border");
        QVERIFY2(lineNear({ device.center().x(), device.top() }, { 0, 1 }), "no top border");
        QVERIFY2(lineNear({ device.center().x(), device.bottom() }, { 0, -1 }), "no bottom border");
        for (QPushButton* button : { c.startButton, c.addFilesButton, c.addFolderButton, c.clearListButton, c.samplesButton,
                 c.outputFolderButton, c.mp3ExampleButton, c.jpgExampleButton, c.clearFilterButton }) {
            const QRect text = button->fontMetrics().boundingRect(button->text());
            QVERIFY2(text.width() < button->width() && button->fontMetrics().height() <= button->height(),
                qPrintable(button->text()));
        }
        // The options and the check box are of different classes, so the element type is spelled
        // out; a plain braced list could not deduce one.
        for (QAbstractButton* option : std::initializer_list<QAbstractButton*> { c.oneFileForAllOption,
                 c.oneFilePerInputOption, c.textOption, c.byRowOption, c.byColumnOption, c.useFilterBox })
            QVERIFY2(option->sizeHint().width() <= option->width(), qPrintable(option->text()));
        for (QGroupBox* frame : { c.saveOptionFrame, c.filterFrame, c.outputOptionFrame, c.outputFolderFrame })
            QVERIFY2(frame->fontMetrics().horizontalAdvance(frame->title()) < frame->width(), qPrintable(frame->title()));
        // The label wraps, so its width says nothing about fit. What counts is the height its text
        // needs at the width it has.
        QVERIFY(c.filterLabel->heightForWidth(c.filterLabel->width()) <= c.filterLabel->height());
    }

    void readableUnderADarkTheme()
    {
        // A dark desktop theme: light text meant for a dark ground.
        const QPalette saved = QApplication::palette();
        // The constructor takes the button and window colours and derives the others, which gives
        // light text for these dark grounds. It is set before the window is built, as a desktop
        // theme would be.
        QApplication::setPalette(QPalette(QColor(0x35, 0x35, 0x35), QColor(0x24, 0x24, 0x24)));
        // The palette belongs to the whole application. A failing check returns early from the
        // test, and the guard still restores the palette so later tests do not run in the dark
        // one.
        const auto restore = qScopeGuard([&] { QApplication::setPalette(saved); });
        Harness h;
        MainWindow& w = h.loaded();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QImage shot = w.grab().toImage();
        if (qEnvironmentVariableIsSet("CORVANE_SCREENSHOTS"))
            shot.save(qEnvironmentVariable("CORVANE_SCREENSHOTS") + QStringLiteral("/window-dark-theme.png"));
        const WindowControls c = ui(w);
        // Every caption shows as dark text on the window's white: a frame by its title,
        // a control by all of it.
        const QList<QWidget*> captioned { c.startButton, c.addFilesButton, c.addFolderButton, c.clearListButton,
            c.samplesButton, c.outputFolderButton, c.mp3ExampleButton, c.jpgExampleButton, c.clearFilterButton,
            c.oneFileForAllOption, c.oneFilePerInputOption, c.textOption, c.byRowOption, c.byColumnOption,
            c.useFilterBox, c.filterLabel, c.saveOptionFrame, c.filterFrame, c.outputOptionFrame, c.outputFolderFrame };
        for (QWidget* control : captioned) {
            QRect area(control->mapTo(&w, QPoint(0, 0)), control->size());
            // A frame's area also covers the controls inside it, so just the strip holding its
            // title is measured.
            if (qobject_cast<QGroupBox*>(control))
                area.setHeight(control->fontMetrics().height());
            int dark = 0;
            int light = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    const int lightness = shot.pixelColor(x, y).lightness();
                    // Pixels between 90 and 200, such as the softened edges of letters, count as
                    // neither dark nor light.
                    dark += lightness < 90;
                    light += lightness > 200;
                }
            }
            // Asks for some dark text on a mostly light ground. With 50 dark pixels, for example,
            // at least 201 light ones are needed, so light text on a dark ground fails.
            QVERIFY2(dark >= 8 && light > 4 * dark,
                qPrintable(QStringLiteral("%1: %2 dark, %3 light pixels").arg(control->objectName()).arg(dark).arg(light)));
        }
        // An option not chosen shows an empty, light disc.
        QStyleOptionButton option;
        option.initFrom(c.oneFilePerInputOption);
        // The style tells where it draws the disc, which avoids assuming a position. Its centre is
        // then mapped from the option to the window, the frame the picture uses.
        const QRect disc = c.oneFilePerInputOption->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option,
            c.oneFilePerInputOption);
        const QPoint centre = c.oneFilePerInputOption->mapTo(&w, disc.center());
        // A selected option would have a dot at the centre, and the lightness check below would
        // then fail for the wrong reason.
        QVERIFY(!c.oneFilePerInputOption->isChecked());
        QVERIFY2(shot.pixelColor(centre).lightness() > 200, qPrintable(QString::number(shot.pixelColor(centre).lightness())));
    }

    void fieldChooserReadableUnderADarkTheme()
    {
        // Under a dark desktop theme the chooser is as plain as the window: an unticked
        // box stands out from its ground, and the text is dark on light.
        const QPalette saved = QApplication::palette();
        QApplication::setPalette(QPalette(QColor(0x35, 0x35, 0x35), QColor(0x24, 0x24, 0x24)));
        const auto restore = qScopeGuard([&] { QApplication::setPalette(saved); });
        const QList<FieldChoice> fields { { QStringLiteral("Lens Model"), 1, QStringLiteral("Corvane 35mm F2") },
            { QStringLiteral("File Name"), 3, QStringLiteral("a.jpg") },
            { QStringLiteral("Image Size"), 2, QStringLiteral("32x24") } };
        FieldChooserDialog dialog(fields, 3, { QStringLiteral("Lens Model") });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QImage shot = dialog.grab().toImage();
        if (qEnvironmentVariableIsSet("CORVANE_SCREENSHOTS"))
            shot.save(qEnvironmentVariable("CORVANE_SCREENSHOTS") + QStringLiteral("/field-chooser-dark-theme.png"));
        auto* rows = dialog.findChild<QTreeWidget*>();
        // Row 1 is File Name, which the filter does not name, so its box is empty.
        QTreeWidgetItem* unticked = rows->topLevelItem(1);
        QCOMPARE(unticked->checkState(0), Qt::Unchecked);
        // visualItemRect is relative to the list's viewport, so it is mapped to the dialog, whose
        // picture is examined.
        const QRect rowArea(rows->viewport()->mapTo(&dialog, rows->visualItemRect(unticked).topLeft()),
            rows->visualItemRect(unticked).size());
        // The box is the row's first square: its darkest pixel against the row's ground.
        const QRect box(rowArea.topLeft(), QSize(rowArea.height(), rowArea.height()));
        // Taken near the row's right end, away from the tick box, as the colour the box has to
        // stand out from.
        const int ground = shot.pixelColor(rowArea.right() - 2, rowArea.center().y()).lightness();
        int darkest = 255;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x)
                darkest = std::min(darkest, shot.pixelColor(x, y).lightness());
        }
        // The outline must be at least 40 steps darker than its ground: on a ground of 255, the
        // darkest pixel may be 215 at most.
        QVERIFY2(ground > 200 && ground - darkest >= 40, qPrintable(QStringLiteral("ground %1, box %2").arg(ground).arg(darkest)));
        const QPalette shown = rows->palette();
        QVERIFY(shown.color(QPalette::Base).lightness() > 200 && shown.color(QPalette::Text).lightness() < 90);
    }

    void fontsAndTabOrder()
    {
        Harness h;
        MainWindow& w = h.loaded();
        QCOMPARE(ui(w).oneFileForAllOption->font().pointSizeF(), 9.0);
        QVERIFY(ui(w).oneFileForAllOption->font().bold());
        QCOMPARE(ui(w).startButton->font().pointSizeF(), 11.25);
        QCOMPARE(ui(w).fileList->font().family(), QStringLiteral("Arial"));
        QCOMPARE(ui(w).fileList->toolTip(),
            QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | line to right and out of "
                           "window to reveal full names."));
        // Walks Qt's focus chain, a ring of widgets that also holds inner parts without a matching
        // name, and those are skipped. It lists disabled controls such as Text2 too, so it shows
        // the set order and not where a Tab press would land.
        QStringList chain;
        QWidget* widget = ui(w).fileList;
        // The list is the start and 19 further controls follow. If one were missing, the walk
        // would come round to the list again and the joined names would differ.
        for (int i = 0; i < 19; ++i) {
            widget = widget->nextInFocusChain();
            while (!widget->objectName().contains(QRegularExpression(QStringLiteral("^(PushButton|Text|Option|Check|ListView|ProgressBar)"))))
                widget = widget->nextInFocusChain();
            chain << widget->objectName();
        }
        QCOMPARE(chain.join(u' '),
            QStringLiteral("ProgressBar1 PushButton1 PushButton4 PushButton3 PushButton7 PushButton8 Text3 PushButton11 "
                           "Option2 Option1 Text2 PushButton9 PushButton10 PushButton12 Option3 Option4 PushButton2 Check1 "
                           "Option5"));
    }

    void iconAndWholeLabelText()
    {
        Harness h;
        MainWindow& w = h.loaded();
        // Title bars and task switchers show the program's own icon.
        QVERIFY(!w.windowIcon().isNull());
        QVERIFY(!w.windowIcon().pixmap(32, 32).isNull());
        for (const int size : { 16, 32, 48, 128, 256 })
            QVERIFY2(w.windowIcon().availableSizes().contains(QSize(size, size)), qPrintable(QString::number(size)));
        // The label's whole text fits its box, the last words too.
        QVERIFY(ui(w).filterLabel->text().endsWith(QStringLiteral("here (sep by comma):")));
        QCOMPARE(ui(w).filterLabel->size(), QSize(485, 30));
        QVERIFY2(ui(w).filterLabel->heightForWidth(ui(w).filterLabel->width()) <= ui(w).filterLabel->height(),
            qPrintable(QString::number(ui(w).filterLabel->heightForWidth(ui(w).filterLabel->width()))));
        // A second measurement through the font metrics, apart from the label's own. The height of
        // 1000 leaves the wrapped text room, so the result is what it needs and not what it is
        // given.
        const QRect needed = QFontMetrics(ui(w).filterLabel->font())
                                 .boundingRect(QRect(0, 0, ui(w).filterLabel->width(), 1000), Qt::TextWordWrap, ui(w).filterLabel->text());
        QVERIFY(needed.height() <= ui(w).filterLabel->height());
        // And its font is the largest that fits, from the window's 9 points down: a
        // quarter point more would not.
        const qreal size = ui(w).filterLabel->font().pointSizeF();
        QVERIFY2(size >= 6.0 && size <= 9.0, qPrintable(QString::number(size)));
        // At 9 points the label has its starting size and there is nothing larger to rule out.
        // Below that, a fresh label a quarter point larger must need more height; at 8.5, for
        // example, the trial at 8.75 has to overflow.
        if (size < 9.0) {
            QLabel larger;
            larger.setWordWrap(true);
            QFont font = ui(w).filterLabel->font();
            font.setPointSizeF(size + 0.25);
            larger.setFont(font);
            larger.setText(ui(w).filterLabel->text());
            QVERIFY(larger.heightForWidth(ui(w).filterLabel->width()) > ui(w).filterLabel->height());
        }
    }

    void tabbingIntoAnOptionGroupLandsOnItsSelectedOption()
    {
        Harness h;
        MainWindow& w = h.loaded();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.activateWindow();
        // Puts the focus on a given control, sends one Tab or Backtab, and returns the name of the
        // control that then has it, or an empty name if none does.
        const auto tabFrom = [&](QWidget* from, bool forward) {
            from->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(QApplication::focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab);
            return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        };
        // "Save Option": m_oneFileForAllOption is selected, m_oneFilePerInputOption stands first in the tab order.
        QVERIFY(ui(w).oneFileForAllOption->isChecked());
        // Option2 comes next in the chain after PushButton11, but the selected Option1 has to
        // receive the focus.
        QCOMPARE(tabFrom(ui(w).outputFolderButton, true), QStringLiteral("Option1"));
        QCOMPARE(tabFrom(ui(w).oneFileForAllOption, true), QStringLiteral("PushButton9")); // m_filterEdit waits for "Use Filter:"
        QCOMPARE(tabFrom(ui(w).mp3ExampleButton, false), QStringLiteral("Option1"));
        // Going backwards from Option1, the unselected Option2 stands in between and has to be
        // passed over.
        QCOMPARE(tabFrom(ui(w).oneFileForAllOption, false), QStringLiteral("PushButton11"));
        // Repeats the forward moves with the other option selected, so the stop is shown to follow
        // the selection and not a fixed control.
        ui(w).oneFilePerInputOption->click();
        QVERIFY2(ui(w).oneFilePerInputOption->isChecked() && !ui(w).oneFileForAllOption->isChecked(), "Option2 not selected by its click");
        QCOMPARE(tabFrom(ui(w).outputFolderButton, true), QStringLiteral("Option2"));
        QCOMPARE(tabFrom(ui(w).oneFilePerInputOption, true), QStringLiteral("PushButton9"));
        // "Output Option": its options are spread over the order; the selected one is its stop.
        ui(w).byRowOption->click();
        QCOMPARE(tabFrom(ui(w).jpgExampleButton, true), QStringLiteral("PushButton12")); // "Choose Fields..."
        // Option3 is next in the chain but is not selected, so the focus goes past it to Option4.
        QCOMPARE(tabFrom(findControl<QPushButton>(w, objectName::chooseFieldsButton), true), QStringLiteral("Option4"));
        QCOMPARE(tabFrom(ui(w).byRowOption, true), QStringLiteral("PushButton2"));
        // Option5 follows the check box at the end of the chain. As it is not selected it is
        // skipped, and the focus wraps round to the list.
        QCOMPARE(tabFrom(ui(w).useFilterBox, true), QStringLiteral("ListView1"));
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc include follows because the
// class with Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(TestWindow)
#include "tst_window.moc"
