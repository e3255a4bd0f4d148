#include "support/testfiles.h"
#include "commands/choosefieldscommand.h"
#include "commands/startcommand.h"
#include "cli/extractcommand.h"
#include "engine/run/extractionrun.h"
#include "engine/base/failure.h"
#include "engine/base/localtext.h"
#include "filelist/filelistview.h"
#include "shell/controls.h"
#include "shell/mainwindow.h"
#include "services/settingsstore.h"
#include "support/scriptedprompts.h"
#include "support/windowcontrols.h"
#include "support/workbookreader.h"
#include "support/privatetemp.h"
#include "support/offscreen.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

using namespace corvane;

namespace {

// Maps file names to contents for the top level of the folder; subfolders and hidden files are not
// visited. QMap keeps its keys sorted, so keys() can be compared directly with a list written in
// alphabetical order.
QMap<QString, QByteArray> folderContents(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        file.open(QIODevice::ReadOnly);
        files.insert(it.fileName(), file.readAll());
    }
    return files;
}

// A main window whose settings file lies in a temporary directory made for it, so one test's
// settings do not reach the next and the user's own are left alone.
struct Window {
    Window()
        : settings(dir.filePath(QStringLiteral("Corvane.conf")))
        , form(MainWindowContext { &prompts, &settings, dir.path() })
    {
        form.load();
    }
    // The order of these members matters. The settings path is taken from dir, and form is given
    // pointers to prompts and settings, so they must be built first; on destruction form goes
    // first and the directory last.
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    SettingsStore settings;
    MainWindow form;
};

} // namespace

class TestExtract : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Qt Test calls init() and cleanup() around each data row as well as each plain test, so
        // rows do not share leftovers.
        m_temp.start();
    }

    void cleanup()
    {
        // By now the test function has returned and its Window is destroyed, so what is still in
        // the folder has outlived the window that made it.
        QVERIFY2(m_temp.isEmpty(),
            "something was left in the temporary folder");
    }

    // An empty filter means the filter box stays unticked. Per-file names are the input's name
    // without its dot plus a suffix: lens.jpg gives lensjpg_Metadata.txt as text and
    // lensjpg_Metadata.xls for rows or columns. The outputs must be listed in sorted order,
    // because they are compared with the keys of a QMap.
    void windowAndCommandLineAgree_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("perFile");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("outputs");
        QTest::newRow("text, one file") << "text" << false << "Megapixels,Image Size,Lens Model"
                                        << QStringList { "extraction.txt" };
        QTest::newRow("text, per file, all fields") << "text" << true << ""
                                                    << QStringList { "lensjpg_Metadata.txt", "nolensjpg_Metadata.txt" };
        QTest::newRow("rows, one file") << "rows" << false << "" << QStringList { "extraction.xls" };
        QTest::newRow("rows, per file") << "rows" << true << "Image Size"
                                        << QStringList { "lensjpg_Metadata.xls", "nolensjpg_Metadata.xls" };
        QTest::newRow("columns, one file") << "columns" << false << "Megapixels,Lens Model"
                                           << QStringList { "extraction.xls" };
        QTest::newRow("columns, per file") << "columns" << true << ""
                                           << QStringList { "lensjpg_Metadata.xls", "nolensjpg_Metadata.xls" };
    }

    // Runs the same two inputs with the same options first through the window and then through
    // runExtractCommand, each into a folder of its own, and compares what the two folders hold.
    void windowAndCommandLineAgree()
    {
        QFETCH(QString, format);
        QFETCH(bool, perFile);
        QFETCH(QString, filter);
        QFETCH(QStringList, outputs);
        const QStringList inputs { testData(QStringLiteral("lens.jpg")), testData(QStringLiteral("nolens.jpg")) };

        QTemporaryDir windowOut;
        Window w;
        ui(w.form).fileList->addEntries(inputs);
        (perFile ? ui(w.form).oneFilePerInputOption : ui(w.form).oneFileForAllOption)->click();
        (format == u"text" ? ui(w.form).textOption : format == u"rows" ? ui(w.form).byRowOption : ui(w.form).byColumnOption)->click();
        // The filter is ticked and filled in under the same condition that adds --filter to the
        // command line below, so the two sides get equal options in every row.
        if (!filter.isEmpty()) {
            ui(w.form).useFilterBox->setChecked(true);
            ui(w.form).filterEdit->setText(filter);
        }
        ui(w.form).outputFolderEdit->setText(windowOut.path() + u'/');
        w.prompts.messagesExpected = 1;
        w.form.startCommand().startExtracting();
        // Checked ahead of the messages so that a prompt nobody planned for shows its own text in
        // the failure output, not just a mismatch further down.
        QVERIFY2(w.prompts.unexpected.isEmpty(), qPrintable(w.prompts.unexpected.join(u'\n')));
        QCOMPARE(w.prompts.messages, QStringList { QStringLiteral("Done.") });
        // The run is over once startExtracting() has returned, so a busy cursor must be gone by
        // now.
        QCOMPARE(w.form.cursor().shape(), Qt::ArrowCursor);

        // The two sides write the same file names, so a shared folder would let the second run
        // overwrite or collide with the first.
        QTemporaryDir cliOut;
        QStringList args { QStringLiteral("corvane-extract"), QStringLiteral("--format"), format, QStringLiteral("--output"),
            cliOut.path() + u'/' };
        if (perFile)
            args << QStringLiteral("--per-file");
        if (!filter.isEmpty())
            args << QStringLiteral("--filter") << filter;
        args << inputs;
        // Temporary streams stand in for standard output and standard error; they have no name to
        // clean up and vanish when closed.
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        QCOMPARE(runExtractCommand(args, out, err, false), 0);
        // The stream was just written to; C requires a reposition before it is read, and the
        // reading has to begin at the first byte.
        std::rewind(out);
        char buffer[64] = {};
        // fgets stops after the first newline and keeps it, so the comparison below covers the
        // first line of the output, line end included.
        QVERIFY(std::fgets(buffer, sizeof buffer, out));
        QCOMPARE(QByteArray(buffer), QByteArray("Done.\n"));
        std::fclose(out);
        std::fclose(err);

        // The names are compared before the contents, so a missing or surplus file is reported as
        // such and the loop below works on files known to exist.
        QCOMPARE(folderContents(windowOut.path()).keys(), outputs);
        QCOMPARE(folderContents(cliOut.path()).keys(), outputs);
        for (const QString& name : outputs)
            QCOMPARE(comparable(cliOut.filePath(name)), comparable(windowOut.filePath(name)));
        // Two equally broken workbooks would still agree with each other, so the window's copy
        // must also open as a workbook.
        for (const QString& name : outputs) {
            if (name.endsWith(u".xls"))
                QVERIFY(readWorkbook(windowOut.filePath(name)).ok);
        }
    }

    // Covers the starts that lead to no run: an empty list with text output, an empty list with a
    // spreadsheet option, and a spreadsheet option whose engine cannot be created. The same window
    // is used throughout, so the order of the steps counts.
    void startCommandChecks()
    {
        Window w;
        QTemporaryDir out;
        ui(w.form).outputFolderEdit->setText(out.path());
        // Text option, empty list: nothing visible happens.
        w.form.startCommand().startExtracting();
        // Spreadsheet option, empty list: the engine is created and let go; no run, no message.
        int created = 0;
        // Installed after the text start above, so the counter covers the spreadsheet start alone
        // and must end at exactly 1.
        w.form.setSpreadsheetFactory([&] {
            ++created;
            return std::make_unique<SpreadsheetApplication>();
        });
        ui(w.form).byRowOption->click();
        w.form.startCommand().startExtracting();
        QCOMPARE(created, 1);
        // No spreadsheet engine: both messages, in order, and no run.
        w.form.setSpreadsheetFactory([]() -> std::unique_ptr<SpreadsheetApplication> {
            // Throwing Failure is how a factory reports that there is no engine; the start has to
            // turn it into messages and not let it escape.
            throw Failure(QStringLiteral("Cannot create the engine"));
        });
        ui(w.form).fileList->addEntry(testData(QStringLiteral("lens.jpg")));
        ui(w.form).byColumnOption->click();
        // The list now holds a file, so it is the failing factory and not an empty list that keeps
        // this start from running.
        w.prompts.messagesExpected = 2;
        w.form.startCommand().startExtracting();
        QCOMPARE(w.prompts.messages.size(), 2);
        QVERIFY(w.prompts.messages[0].startsWith(QStringLiteral("Error 842001. A normal instance of Excel could not be created.\r\n\r\n1. Please")));
        QCOMPARE(w.prompts.messages[1],
            QStringLiteral("Excel is not installed on this computer. You need to have it installed to use this feature."));
        // A failed start must leave the output folder untouched, without even an empty workbook.
        QVERIFY(QDir(out.path()).isEmpty());
        QVERIFY(w.prompts.unexpected.isEmpty());
    }

    void closingMidRunEndsItCleanly()
    {
        Window w;
        QTemporaryDir out;
        QElapsedTimer clock;
        clock.start();
        runUntilTheSecondFile(w, out.path(), [&] { w.form.close(); }, [&] { w.form.startCommand().startExtracting(); });
        // The tool never finishes nolens.jpg by itself, so returning well within this limit shows
        // that closing cut the wait short.
        QVERIFY(clock.elapsed() < 20000);
        QVERIFY(!w.form.run().isRunning());
        // What was finished before the close stays on disk, and the file being read at that moment
        // leaves no output behind.
        QVERIFY(QFileInfo::exists(out.filePath(QStringLiteral("lensjpg_Metadata.txt"))));
        QVERIFY(!QFileInfo::exists(out.filePath(QStringLiteral("nolensjpg_Metadata.txt"))));
        QVERIFY(w.prompts.messages.isEmpty()); // no "Done.": the run stopped where it was
        QVERIFY(w.prompts.unexpected.isEmpty());
    }

    // A re-run whose reports came from earlier runs says so, in the command line's words;
    // the first run, which read every file, says "Done." alone.
    void endMessageNamesTheReportsFromEarlierRuns()
    {
        QTemporaryDir store;
        // Both passes of the loop use this one store, which is how the second run can find the
        // reports of the first.
        qputenv("CORVANE_REPORTS", QFile::encodeName(store.filePath(QStringLiteral("reports.sqlite"))));
        // A failing check returns from the function at once; the guard still switches the store
        // off, so later tests do not pick up reports from here.
        const auto noStore = qScopeGuard([] { qputenv("CORVANE_REPORTS", "none"); });
        QStringList messages;
        // Window and output folder are new in each pass, so the second run has no earlier output
        // to lean on and both inputs count as served from the store: 0 read, 2 from earlier runs.
        for (int run = 0; run < 2; ++run) {
            Window w;
            QTemporaryDir out;
            ui(w.form).outputFolderEdit->setText(out.path());
            ui(w.form).fileList->addEntries({ testData(QStringLiteral("lens.jpg")), testData(QStringLiteral("nolens.jpg")) });
            w.prompts.messagesExpected = 1;
            w.form.startCommand().startExtracting();
            QVERIFY2(w.prompts.unexpected.isEmpty(), qPrintable(w.prompts.unexpected.join(u'\n')));
            messages += w.prompts.messages;
        }
        QCOMPARE(messages, (QStringList { QStringLiteral("Done."),
                               QStringLiteral("Done.\r\n\r\nRead 0 file(s); 2 report(s) came from earlier runs.") }));
    }

    // The keyboard's second press on Start (a quick double press, a bouncing key, a key
    // held down) belongs to the start, as a double-click's second click does; a press
    // after the double-click interval stops the run. Times are the window system's.
    void keyboardSecondPressBelongsToTheStart_data()
    {
        QTest::addColumn<int>("later");     // milliseconds after the press that started the run
        QTest::addColumn<bool>("repeat");   // the key held down
        QTest::addColumn<bool>("stops");
        QTest::newRow("Return twice, quickly") << 120 << false << false;
        // Held down for 2000 ms, the key still must not stop the run: here the repeat flag decides
        // and not the time passed.
        QTest::newRow("Return held down") << 2000 << true << false;
        // Derived from the platform's own interval so that it lies past it whatever the setting:
        // with 400 ms the second press comes at 600 ms.
        QTest::newRow("Return again, a while later") << QApplication::doubleClickInterval() + 200 << false << true;
    }

    // Sends one Return to start the run and a second one while it is going, then tells from the
    // end message whether the second was taken as a stop.
    void keyboardSecondPressBelongsToTheStart()
    {
        QFETCH(int, later);
        QFETCH(bool, repeat);
        QFETCH(bool, stops);
        Window w;
        QTemporaryDir out;
        ui(w.form).outputFolderEdit->setText(out.path());
        ui(w.form).fileList->addEntries({ testData(QStringLiteral("lens.jpg")), testData(QStringLiteral("nolens.jpg")) });
        w.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        QAbstractButton* start = ui(w.form).startButton;
        start->setFocus();
        w.prompts.messagesExpected = 1;
        // Builds the key events by hand because the timestamp and the repeat flag must be chosen.
        // sendEvent delivers at once, so for the press that starts the run this call comes back
        // after the run has ended.
        const auto press = [&](quint64 at, bool autoRepeat) {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), autoRepeat);
            down.setTimestamp(at);
            QApplication::sendEvent(start, &down);
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), autoRepeat);
            up.setTimestamp(at + 40);
            QApplication::sendEvent(start, &up);
        };
        // The second press comes once the run is under way, as the window system sends it.
        const quint64 first = 1000000;
        bool sent = false;
        // The function has to hand itself to the next timer, so it lives behind a shared pointer
        // that its own lambda also holds.
        const auto poll = std::make_shared<std::function<void()>>();
        *poll = [&, poll] {
            if (!w.form.run().isRunning())
                return QTimer::singleShot(1, &w.form, *poll);
            // Set just before the second press, and the function does not queue itself again after
            // it, so exactly one extra press is sent.
            sent = true;
            press(first + later, repeat);
        };
        // Must be queued before the first press, since that call does not return until the run is
        // over.
        QTimer::singleShot(0, &w.form, *poll);
        press(first, false);
        // Without this a run that ended before the poll saw it would pass the "Done." rows with no
        // second press ever sent.
        QVERIFY(sent);
        QVERIFY(!w.form.run().isRunning());
        QVERIFY2(w.prompts.unexpected.isEmpty(), qPrintable(w.prompts.unexpected.join(u'\n')));
        QCOMPARE(w.prompts.messages.size(), 1);
        QVERIFY2(w.prompts.messages[0].startsWith(stops ? QStringLiteral("Stopped.") : QStringLiteral("Done.")),
            qPrintable(w.prompts.messages[0]));
    }

    void stopButtonEndsARun_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::addColumn<bool>("afterDoubleClick");
        QTest::newRow("Stop Extracting") << false << false;
        QTest::newRow("Esc") << true << false;
        // The second click of a double-click on Start belongs to the start: the run goes on.
        QTest::newRow("Stop Extracting after a double-click on Start") << false << true;
    }

    // Stops a run on its second file with the button or Esc, in one row after a double-click on
    // Start that must not stop it, then checks that the window is back to idle and can run again.
    void stopButtonEndsARun()
    {
        QFETCH(bool, byEscape);
        QFETCH(bool, afterDoubleClick);
        Window w;
        QTemporaryDir out;
        QString labelWhileRunning;
        // Starts as true so that the rows without a double-click pass the check at the end; the
        // double-click branch sets it to false until its timer has seen the run still going.
        bool runningAfterDoubleClick = true;
        w.prompts.messagesExpected = 1;
        QElapsedTimer clock;
        clock.start();
        runUntilTheSecondFile(w, out.path(),
            [&] {
                labelWhileRunning = ui(w.form).startButton->text();
                QVERIFY(ui(w.form).startButton->isEnabled());
                if (afterDoubleClick) {
                    // What the window system sends for the second press and release.
                    const QPoint centre = ui(w.form).startButton->rect().center();
                    const QPointF global = ui(w.form).startButton->mapToGlobal(QPointF(centre));
                    // Qt reports the second press of a double-click as MouseButtonDblClick in
                    // place of a plain press. The release carries NoButton as its button state
                    // because nothing is held down any more.
                    QMouseEvent press(QEvent::MouseButtonDblClick, QPointF(centre), global, Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
                    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(centre), global, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
                    QApplication::sendEvent(ui(w.form).startButton, &press);
                    QApplication::sendEvent(ui(w.form).startButton, &release);
                    // A while later the run is still there to be stopped.
                    runningAfterDoubleClick = false;
                    // The delay lets the window act on the double-click before the question is
                    // asked. The captured locals belong to the test function, which is still
                    // waiting inside the start.
                    QTimer::singleShot(300, &w.form, [&] {
                        runningAfterDoubleClick = w.form.run().isRunning() && w.prompts.messages.isEmpty();
                        QTest::mouseClick(ui(w.form).startButton, Qt::LeftButton);
                    });
                    // The stop is left to the timer; going on would click Stop right away, before
                    // the run had been seen to survive the double-click.
                    return;
                }
                if (byEscape)
                    QTest::keyClick(&w.form, Qt::Key_Escape);
                else
                    QTest::mouseClick(ui(w.form).startButton, Qt::LeftButton);
            },
            [&] { QTest::mouseClick(ui(w.form).startButton, Qt::LeftButton); });
        QVERIFY(clock.elapsed() < 20000);
        QVERIFY(runningAfterDoubleClick);
        QCOMPARE(labelWhileRunning, QStringLiteral("Stop Extracting"));
        // lens.jpg was written and nolens.jpg was the file in hand, hence 1 of 2.
        QCOMPARE(w.prompts.messages,
            QStringList { QStringLiteral("Stopped.\r\n\r\n1 of 2 file(s) done; their results are saved.") });
        QVERIFY(w.prompts.unexpected.isEmpty());
        QCOMPARE(ui(w.form).startButton->text(), QStringLiteral("Start Extracting"));
        QVERIFY(!w.form.run().isRunning());
        QVERIFY(!w.form.isBusy());
        QVERIFY(w.form.isVisible());
        QVERIFY(QFileInfo(out.filePath(QStringLiteral("lensjpg_Metadata.txt"))).size() > 0);
        QVERIFY(!QFileInfo::exists(out.filePath(QStringLiteral("nolensjpg_Metadata.txt"))));
        // The window is ready for the next run.
        w.form.run().setExifTool(QString());
        w.prompts.messagesExpected = 1;
        // Output folder, options and list are as the stopped run left them, so a plain click is
        // enough to start the next one.
        QTest::mouseClick(ui(w.form).startButton, Qt::LeftButton);
        // The list of messages already holds the "Stopped." text from the first run, so the newest
        // entry is compared.
        QCOMPARE(w.prompts.messages.last(), QStringLiteral("Done."));
    }

    void chosenFieldsAreFoundByTheRun()
    {
        // "Choose Fields...": the listed files' fields, the ticked ones into the filter
        // box, and a run with that filter finds every one of them.
        Window w;
        QTemporaryDir out;
        ui(w.form).outputFolderEdit->setText(out.path());
        // missing.jpg does not exist: it has to be named in a message while the fields of the two
        // readable files are still offered.
        ui(w.form).fileList->addEntries({ testData(QStringLiteral("lens.jpg")), testData(QStringLiteral("nolens.jpg")),
            testData(QStringLiteral("missing.jpg")) });
        // The answer is queued before the click, as the choice is asked for while the click is
        // still being handled. Its order, Lens Model before Image Size, must come back in the
        // filter text.
        w.prompts.fieldAnswers.enqueue(QStringList { QStringLiteral("Lens Model"), QStringLiteral("Image Size") });
        w.prompts.messagesExpected = 1; // the file not read, named
        QTest::mouseClick(findControl<QPushButton>(w.form, objectName::chooseFieldsButton), Qt::LeftButton);
        QVERIFY2(w.prompts.unexpected.isEmpty(), qPrintable(w.prompts.unexpected.join(u'\n')));
        QVERIFY2(w.prompts.messages.value(0).startsWith(QStringLiteral("These file(s) could not be read:\r\n")),
            qPrintable(w.prompts.messages.value(0)));
        // The count covers files that were read, so it is 2 although 3 are listed.
        QCOMPARE(w.prompts.offeredFileCount, 2);
        const auto lens = std::find_if(w.prompts.offeredFields.begin(), w.prompts.offeredFields.end(),
            [](const FieldChoice& f) { return f.name == u"Lens Model"; });
        QVERIFY(lens != w.prompts.offeredFields.end());
        // Of the two files read only lens.jpg carries this field, so it is counted once and its
        // value there serves as the example.
        QCOMPARE(lens->files, 1);
        QCOMPARE(lens->example, QStringLiteral("Corvane 35mm F2"));
        QCOMPARE(ui(w.form).filterEdit->text(), QStringLiteral("Lens Model,Image Size"));
        QVERIFY(ui(w.form).useFilterBox->isChecked());
        // Cancel changes nothing.
        w.prompts.fieldAnswers.enqueue(std::nullopt);
        // The listed files are read again before the choice is offered, so missing.jpg brings its
        // message even though the choice is then cancelled.
        w.prompts.messagesExpected = 1;
        QTest::mouseClick(findControl<QPushButton>(w.form, objectName::chooseFieldsButton), Qt::LeftButton);
        QCOMPARE(ui(w.form).filterEdit->text(), QStringLiteral("Lens Model,Image Size"));
        // So does nothing chosen: an empty filter would keep no field.
        ui(w.form).useFilterBox->setChecked(false);
        // An empty list is a choice accepted with nothing ticked, unlike nullopt above, which is a
        // cancel; both must leave the filter alone.
        w.prompts.fieldAnswers.enqueue(QStringList {});
        w.prompts.messagesExpected = 1;
        QTest::mouseClick(findControl<QPushButton>(w.form, objectName::chooseFieldsButton), Qt::LeftButton);
        QCOMPARE(ui(w.form).filterEdit->text(), QStringLiteral("Lens Model,Image Size"));
        // The box was unticked beforehand, so a filter switched on by mistake would show here.
        QVERIFY(!ui(w.form).useFilterBox->isChecked());
        // The run finds both.
        ui(w.form).fileList->clear();
        // Listed anew without missing.jpg, so that no unread file is added to the end message.
        ui(w.form).fileList->addEntries({ testData(QStringLiteral("lens.jpg")), testData(QStringLiteral("nolens.jpg")) });
        w.prompts.messagesExpected = 1;
        w.form.startCommand().startExtracting();
        QCOMPARE(w.prompts.messages.last(), QStringLiteral("Done."));
        QVERIFY(w.prompts.unexpected.isEmpty());
    }

    void readingTheFieldsStops_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Esc") << true;
        // While the fields are read the bottom button reads "Stop Extracting": it stops
        // the reading and starts no run.
        QTest::newRow("the Stop Extracting button") << false;
    }

    void readingTheFieldsStops()
    {
        QFETCH(bool, byEscape);
        Window w;
        QTemporaryDir out;
        ui(w.form).outputFolderEdit->setText(out.path() + u'/');
        ui(w.form).fileList->addEntries({ testData(QStringLiteral("lens.jpg")), testData(QStringLiteral("nolens.jpg")) });
        ui(w.form).useFilterBox->setChecked(true);
        // A text that no field choice would produce, so that a change to the filter is noticed.
        ui(w.form).filterEdit->setText(QStringLiteral("as it was"));
        ui(w.form).useFilterBox->setChecked(false);
        w.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        // The field reading has a tool setting of its own, apart from the one of the run.
        w.form.chooseFieldsCommand().setExifTool(QStringLiteral(FAKE_TOOL));
        qputenv("FAKE_TOOL_HANG", "nolens");
        QString caption;
        // Queued before the click below, which does not return until the reading has ended. The
        // caption is taken first, because the stop changes it back.
        QTimer::singleShot(500, &w.form, [&] {
            caption = ui(w.form).startButton->text();
            if (byEscape)
                QTest::keyClick(&w.form, Qt::Key_Escape);
            else
                QTest::mouseClick(ui(w.form).startButton, Qt::LeftButton);
        });
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(findControl<QPushButton>(w.form, objectName::chooseFieldsButton), Qt::LeftButton);
        // The variable belongs to the whole process, so it is cleared as soon as the click returns
        // and before the first check that could leave the function.
        qunsetenv("FAKE_TOOL_HANG");
        QVERIFY(clock.elapsed() < 20000);
        // Nothing offered, nothing changed.
        QVERIFY2(w.prompts.unexpected.isEmpty(), qPrintable(w.prompts.unexpected.join(u'\n')));
        QVERIFY(w.prompts.offeredFields.isEmpty());
        QCOMPARE(ui(w.form).filterEdit->text(), QStringLiteral("as it was"));
        QVERIFY(!w.form.chooseFieldsCommand().isReading());
        QVERIFY(!w.form.isBusy());
        QCOMPARE(caption, QStringLiteral("Stop Extracting"));
        QCOMPARE(ui(w.form).startButton->text(), QStringLiteral("Start Extracting"));
        QVERIFY(!w.form.run().isRunning());
        QVERIFY(w.prompts.messages.isEmpty());
        // Hidden files are included: a press on the bottom button taken as a start would leave
        // traces in this folder.
        QVERIFY(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    void outputsAreFreeWhileDoneIsShown()
    {
        // Another run may take the folder while "Done." waits to be closed: the outputs
        // are in place and no lock is held.
        Window w;
        QTemporaryDir out;
        ui(w.form).outputFolderEdit->setText(out.path());
        ui(w.form).oneFileForAllOption->click();
        ui(w.form).textOption->click();
        ui(w.form).fileList->addEntries({ testData(QStringLiteral("lens.jpg")) });
        QStringList whileShown;
        w.prompts.messagesExpected = 1;
        // Called while the message is up, so the listing shows the folder as another run would
        // find it then, not as it looks after the message is closed.
        w.prompts.onMessage = [&](const QString&) {
            whileShown = QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        };
        QTest::mouseClick(ui(w.form).startButton, Qt::LeftButton);
        QCOMPARE(w.prompts.messages, QStringList { QStringLiteral("Done.") });
        // Hidden entries are listed too, so a lock or a half-written part beside the output would
        // make this fail.
        QCOMPARE(whileShown, QStringList { QStringLiteral("extraction.txt") });
    }

    void stoppingKeepsWhatWasThere_data()
    {
        QTest::addColumn<bool>("workbook");
        // Hanging on lens stops the run with no file done, hanging on nolens with one done.
        QTest::addColumn<QString>("hang");      // the files the tool never finishes
        QTest::addColumn<bool>("replaced");    // whether the earlier output gave way
        QTest::addColumn<QString>("message");
        QTest::newRow("text, before any file") << false << "lens" << false
                                               << "Stopped.\r\n\r\nNo file was done; earlier results in the output "
                                                  "folder were left as they were.";
        QTest::newRow("text, after one file") << false << "nolens" << true
                                              << "Stopped.\r\n\r\n1 of 2 file(s) done; their results are saved.";
        // One file is done here as in the row above, yet the old workbook stays: text output is
        // replaced with what is finished, a workbook for all files only when the run is complete.
        QTest::newRow("workbook, after one file")
            << true << "nolens" << false
            << "Stopped.\r\n\r\n1 of 2 file(s) done; the workbook for all files is saved only when every file is "
               "done, so earlier results in the output folder were left as they were.";
    }

    // Plants an earlier result under the name the run will write, stops the run partway and checks
    // whether the old content was kept or gave way.
    void stoppingKeepsWhatWasThere()
    {
        QFETCH(bool, workbook);
        QFETCH(QString, hang);
        QFETCH(bool, replaced);
        QFETCH(QString, message);
        Window w;
        QTemporaryDir out;
        const QString output = out.filePath(workbook ? QStringLiteral("extraction.xls") : QStringLiteral("extraction.txt"));
        QFile earlier(output);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        // A content no run would produce, so old and new output can be told apart by their bytes.
        earlier.write("earlier results\r\n");
        earlier.close();
        ui(w.form).outputFolderEdit->setText(out.path());
        ui(w.form).oneFileForAllOption->click();
        (workbook ? ui(w.form).byRowOption : ui(w.form).textOption)->click();
        ui(w.form).fileList->addEntries({ testData(QStringLiteral("lens.jpg")), testData(QStringLiteral("nolens.jpg")) });
        w.form.run().setExifTool(QStringLiteral(FAKE_TOOL));
        qputenv("FAKE_TOOL_HANG", hang.toUtf8());
        w.prompts.messagesExpected = 1;
        const auto poll = std::make_shared<std::function<void()>>();
        QElapsedTimer clock;
        clock.start();
        *poll = [&, poll] {
            // Before any file: once the tool has been at the first a while.
            if (w.form.run().filesDone() >= 1 || (hang == u"lens" && clock.elapsed() > 500))
                QTest::mouseClick(ui(w.form).startButton, Qt::LeftButton);
            else
                QTimer::singleShot(20, &w.form, *poll);
        };
        // The click below starts the run and holds this function until it ends, so the poll that
        // clicks a second time to stop it must already be waiting.
        QTimer::singleShot(20, &w.form, *poll);
        QTest::mouseClick(ui(w.form).startButton, Qt::LeftButton);
        qunsetenv("FAKE_TOOL_HANG");
        QCOMPARE(w.prompts.messages, QStringList { message });
        QVERIFY(w.prompts.unexpected.isEmpty());
        const QByteArray now = readAll(output);
        if (replaced) {
            // The new text opens with the path of the finished file, in the file system's own
            // bytes, and must hold nothing of the file that was being read at the stop.
            QVERIFY2(now.startsWith("File: " + QFile::encodeName(testData(QStringLiteral("lens.jpg"))) + "\r\n"), now);
            QVERIFY(!now.contains("nolens"));
        } else {
            QCOMPARE(now, QByteArray("earlier results\r\n"));
        }
        // Nothing but the output: no lock, no part written.
        QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList { QFileInfo(output).fileName() });
    }

    void windowTellsWhatTheCommandLineTells_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");   // the error report's start, or empty
        QTest::addColumn<QString>("message"); // the completion message's start, or empty
        QTest::newRow("tool that cannot run") << "CORVANE_EXIFTOOL" << "/bin/true"
                                              << "ExifTool could not be run" << "";
        QTest::newRow("unusable TEMP") << "TEMP" << "/nonexistent/temp"
                                       << "Corvane cannot create its private folder in the temporary folder /nonexistent/temp (TEMP)"
                                       << "";
        // An empty variable name leaves the environment alone. %1 is the folder of the inputs,
        // known only when the test runs.
        QTest::newRow("files not read") << "" << "" << ""
                                        << "Done.\r\n\r\nThese file(s) could not be read:\r\n%1/missing.jpg (No such file or "
                                           "directory)\r\n%1 (it is a folder)";
    }

    // Runs the window under a broken environment or with unreadable inputs. A row expects either
    // one error report with no output, or an end message that names the files not read.
    void windowTellsWhatTheCommandLineTells()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QString, error);
        QFETCH(QString, message);
        const QByteArray saved = qgetenv(variable.toLatin1());
        if (!variable.isEmpty())
            qputenv(variable.toLatin1(), value.toUtf8());
        // Built after the variable is set, so the window meets the changed environment from its
        // construction on.
        Window w;
        QTemporaryDir out;
        // out and files are declared before the guard further down, so the guard runs first and
        // removes the oddly named files before the two folders are deleted.
        QTemporaryDir files;
        // A name that is not UTF-8 is listed, read and written like any other.
        const QByteArray latin1 = QFile::encodeName(files.path()) + "/lat\xe9.jpg";
        // QFile takes names as text and cannot express that byte, so the copy gets a plain name
        // first and is renamed through the system call.
        QVERIFY(QFile::copy(testData(QStringLiteral("lens.jpg")), files.filePath(QStringLiteral("plain.jpg"))));
        QVERIFY(::rename(QFile::encodeName(files.filePath(QStringLiteral("plain.jpg"))).constData(), latin1.constData()) == 0);
        // QTemporaryDir cannot name them to remove them.
        const auto removeAtEnd = qScopeGuard([&] {
            ::unlink(latin1.constData());
            ::unlink((QFile::encodeName(out.path()) + "/lat\xe9jpg_Metadata.txt").constData());
        });
        ui(w.form).outputFolderEdit->setText(out.path());
        ui(w.form).oneFilePerInputOption->click();
        // One readable file, one that does not exist and one folder; the last two give the two
        // lines in the expected message, in this order.
        ui(w.form).fileList->addEntries({ decodeLocal(latin1), files.filePath(QStringLiteral("missing.jpg")), files.path() });
        QCOMPARE(ui(w.form).fileList->topLevelItem(0)->text(0), files.path() + QStringLiteral("/lat\u00e9.jpg"));
        w.prompts.errorsExpected = error.isEmpty() ? 0 : 1;
        w.prompts.messagesExpected = message.isEmpty() ? 0 : 1;
        w.form.startCommand().startExtracting();
        // Put back before the checks, because a failing check returns at once and would leave the
        // changed value to later tests.
        if (!variable.isEmpty())
            qputenv(variable.toLatin1(), saved);
        QVERIFY2(w.prompts.unexpected.isEmpty(), qPrintable(w.prompts.unexpected.join(u'\n')));
        if (!error.isEmpty()) {
            QCOMPARE(w.prompts.errors.size(), 1);
            QVERIFY2(w.prompts.errors[0].startsWith(error), qPrintable(w.prompts.errors[0]));
            QVERIFY(w.prompts.messages.isEmpty()); // no "Done."
            QVERIFY(QDir(out.path()).isEmpty());
        } else {
            // %1 occurs twice in the expected text, and one call to arg() fills in both.
            QCOMPARE(w.prompts.messages, QStringList { message.arg(files.path()) });
            QFile written;
            // Opened by its raw bytes for the same reason as the rename above, then handed to
            // QFile for reading.
            FILE* handle = std::fopen((QFile::encodeName(out.path()) + "/lat\xe9jpg_Metadata.txt").constData(), "rb");
            QVERIFY(handle);
            QVERIFY(written.open(handle, QIODevice::ReadOnly));
            QVERIFY(written.readAll().contains("Lens Model                      : Corvane 35mm F2"));
            written.close();
            // QFile does not close a handle it was merely given, so it is closed here.
            std::fclose(handle);
        }
        QVERIFY(!w.form.isBusy());
    }

private:
    // Starts a per-file run of the window over two files with a stand-in tool that never
    // ends on the second; once the first file's output is written, `meanwhile` is called
    // (the run then sits on the second file). `start` starts the run and returns with it.
    static void runUntilTheSecondFile(Window& w, const QString& out, const std::function<void()>& meanwhile,
        const std::function<void()>& start)
    {
        ui(w.form).outputFolderEdit->setText(out);
        ui(w.form).oneFilePerInputOption->click();
        ui(w.form).fileList->addEntries({ testData(QStringLiteral("lens.jpg")), testData(QStringLiteral("nolens.jpg")) });
        w.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        // The tool and the variable must be set before the start, as the tool reads the variable
        // when the run launches it.
        w.form.run().setExifTool(QStringLiteral(FAKE_TOOL));
        qputenv("FAKE_TOOL_HANG", "nolens");
        // With one output per input, this file appearing means that the first input is finished
        // and the tool has the second one next.
        const QString first = out + QStringLiteral("/lensjpg_Metadata.txt");
        const auto poll = std::make_shared<std::function<void()>>();
        *poll = [&, poll] {
            if (QFileInfo::exists(first))
                meanwhile();
            else
                QTimer::singleShot(20, &w.form, *poll);
        };
        // Has to be waiting before start(), which blocks. The poll refers to first and meanwhile
        // by reference; they stay valid because this function does not return until the run has
        // ended.
        QTimer::singleShot(20, &w.form, *poll);
        // Nothing here ends the run: `meanwhile` must stop it or close the window, or arrange for
        // that, or this call waits on the hanging tool.
        start();
        // Cleared so that a later run in this process, such as the second one in
        // stopButtonEndsARun, does not hang too.
        qunsetenv("FAKE_TOOL_HANG");
    }

    // One object serves the whole test program: init() starts it afresh and cleanup() inspects it.
    PrivateTemp m_temp;
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestExtract)
#include "tst_extract.moc"
