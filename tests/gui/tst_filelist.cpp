/*
 * Exercises the file list of the main window from the outside: through key presses, mouse drags,
 * drops, buttons and the list's command object. A test queues the answers its prompts will need,
 * triggers one action, and then compares the list's entries, in order, with what that action
 * should have produced. Answers have to be queued first, because a command asks for them and
 * finishes inside the call that starts it. Settings and the recorded prompts are checked the same
 * way, and the list keeps duplicates, so comparisons are on whole ordered lists, not on sets.
 */
#include "filelist/filelistcommands.h"
#include "filelist/filelistview.h"
#include "engine/files/fileadding.h"
#include "engine/files/folderwalk.h"
#include "shell/mainwindow.h"
#include "services/settingsstore.h"
#include "support/scriptedprompts.h"
#include "support/windowcontrols.h"
#include "support/foldertree.h"
#include "support/offscreen.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include "engine/base/localtext.h"

#include <QTest>
#include <QTimer>
#include <QUrl>

#include <unistd.h>

using namespace corvane;

namespace {

// One window with its own settings file and scripted prompts. Member order matters: the form is
// given pointers to prompts and settings, so it is declared last, built last and destroyed first.
// The temporary folder comes first because the settings path is made from it, and it is removed
// only after the others are gone.
struct Harness {
    Harness()
        : settings(dir.filePath(QStringLiteral("Corvane.conf")))
        , form(MainWindowContext { &prompts, &settings, dir.path() })
    {
    }
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    SettingsStore settings;
    MainWindow form;
};

// The caller owns the returned object and has to keep it alive as long as any drag event that
// points to it.
QMimeData* urls(const QStringList& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> list;
    for (const QString& path : paths)
        list << QUrl::fromLocalFile(path);
    data->setUrls(list);
    return data;
}

} // namespace

// Qt Test runs each private slot as a test. The class has no fields, so nothing passes from one
// test to the next, and a failed QCOMPARE or QVERIFY leaves its slot at once, skipping the lines
// after it.
class TestFileList : public QObject {
    Q_OBJECT

private slots:
    void keyboardFocusShowsOnAnEntry()
    {
        // Tabbing into the list shows where the keys act: on the first entry, none
        // selected by it.
        QWidget window;
        // The window owns the list as its child, so there is no delete here.
        auto* list = new FileListView(&window);
        list->addEntries({ QStringLiteral("/a.jpg"), QStringLiteral("/b.jpg") });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A widget gets keyboard focus only in the active window, so this has to come before
        // setFocus.
        QApplication::setActiveWindow(&window);
        list->setFocus(Qt::TabFocusReason);
        QVERIFY(QTest::qWaitFor([&] { return list->hasFocus(); }));
        QCOMPARE(list->currentIndex().row(), 0);
        QVERIFY(list->selectedItems().isEmpty());
    }

    // Three runs against the same settings: both prompts answered, the folder picker cancelled,
    // the extension prompt cancelled. The second run shows that the extension is saved before the
    // folder is asked for; the third that a cancelled prompt leaves the saved one alone.
    void addFolderCommand()
    {
        Tree tree;
        Harness h;
        h.prompts.inputAnswers.append(QStringLiteral("txt"));
        h.prompts.folderAnswers.append(tree.root);
        h.form.fileListCommands().addFolderFiles();
        QCOMPARE(ui(h.form).fileList->entries(), tree.expected(QStringLiteral(".txt")));
        // Comparing the whole list also proves that one prompt was shown. The settings file is
        // new, so "*" is what is offered when no extension has been saved.
        QCOMPARE(h.prompts.inputDefaults, QStringList { QStringLiteral("*") });
        QCOMPARE(h.prompts.inputPrompts.first(),
            QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)"));
        QCOMPARE(h.settings.readSetting(QStringLiteral("Extension")), QStringLiteral("txt"));
        QCOMPARE(h.settings.readSetting(QStringLiteral("LastFolder")), tree.root);
        QCOMPARE(h.form.cursor().shape(), Qt::ArrowCursor);

        // Cancel the folder picker: the answer stays saved, nothing is added.
        ui(h.form).fileList->clearEntries();
        h.prompts.inputAnswers.append(QStringLiteral("jpg"));
        h.prompts.folderAnswers.append(QString());
        h.form.fileListCommands().addFolderFiles();
        QCOMPARE(h.settings.readSetting(QStringLiteral("Extension")), QStringLiteral("jpg"));
        // The picker opens at the folder that the first run stored as LastFolder.
        QCOMPARE(h.prompts.folderStarts.last(), tree.root);
        // Cancel the prompt: nothing changes.
        h.prompts.inputAnswers.append(QString());
        h.form.fileListCommands().addFolderFiles();
        QCOMPARE(h.settings.readSetting(QStringLiteral("Extension")), QStringLiteral("jpg"));
        QCOMPARE(ui(h.form).fileList->count(), 0);
        QVERIFY(h.prompts.unexpected.isEmpty());
    }

    // Qt Test calls this before addFilesDialog and then runs that test once per row. The column
    // names and types have to match its QFETCH lines.
    void addFilesDialog_data()
    {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("cancel") << QStringList {} << QStringList {};
        QTest::newRow("one file") << QStringList { "/pics/a b.jpg" } << QStringList { "/pics/a b.jpg" };
        QTest::newRow("one in root") << QStringList { "/a.jpg" } << QStringList { "/a.jpg" };
        QTest::newRow("three in a folder") << QStringList { "/pics/a.jpg", "/pics/b.jpg", "/pics/c.jpg" }
                                           << QStringList { "/pics/a.jpg", "/pics/b.jpg", "/pics/c.jpg" };
        QTest::newRow("three in root") << QStringList { "/a", "/b", "/c" } << QStringList { "/a", "/b", "/c" };
        QTest::newRow("from several folders, as chosen")
            << QStringList { "/cam1/IMG_0001.JPG", "/cam2/IMG_0002.JPG", "/cam1/sub/IMG_0003.JPG" }
            << QStringList { "/cam1/IMG_0001.JPG", "/cam2/IMG_0002.JPG", "/cam1/sub/IMG_0003.JPG" };
    }

    // The chosen files go after the entry already present, and a repeat is not dropped: "three in
    // a folder" starts with /pics/a.jpg and ends as a, a, b, c. The "cancel" row leaves just the
    // first entry.
    void addFilesDialog()
    {
        QFETCH(QStringList, chosen);
        QFETCH(QStringList, entries);
        Harness h;
        ui(h.form).fileList->addEntry(QStringLiteral("/pics/a.jpg"));
        h.prompts.openFilesAnswers.append(chosen);
        QTest::mouseClick(ui(h.form).addFilesButton, Qt::LeftButton);
        QCOMPARE(ui(h.form).fileList->entries(), QStringList { QStringLiteral("/pics/a.jpg") } + entries);
        QVERIFY(h.prompts.unexpected.isEmpty());
    }

    void tooManyFilesForTheDialog()
    {
        // The result is the folder, then the bare names, with a NUL between the parts: "/p", "a",
        // "b". QStringLiteral takes its length from the literal's size, so the embedded NULs don't
        // cut it short.
        QCOMPARE(openFilesResult({ "/p/a", "/p/b" }), QStringLiteral("/p\0a\0b").replace(u'\0', QChar(0)));
        Harness h;
        QStringList chosen;
        // Numbers are padded to five digits, so 7 gives IMG_00007_long_name.jpg and each name has
        // 23 characters. Joined as above, that is 5 for "/pics" plus 2000 times 24, or 48005
        // characters. The selection is refused as a whole: no part of it reaches the list.
        for (int i = 0; i < 2000; ++i)
            chosen << QStringLiteral("/pics/IMG_%1_long_name.jpg").arg(i, 5, 10, QLatin1Char('0'));
        h.prompts.openFilesAnswers.append(chosen);
        h.prompts.messagesExpected = 1;
        h.form.fileListCommands().addFiles();
        QCOMPARE(ui(h.form).fileList->count(), 0);
        QCOMPARE(h.prompts.messages,
            QStringList { QStringLiteral("You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button.") });
        QVERIFY(h.prompts.errors.isEmpty());
    }

    void removeAndClear()
    {
        Harness h;
        FileListView* list = ui(h.form).fileList;
        list->addEntries({ "/a", "/b", "/a" });
        QCOMPARE(list->count(), 3); // duplicates kept
        list->setCurrentItem(list->topLevelItem(1));
        // While the pointer is Busy, both the Delete key and clearList leave the list alone. The
        // same key press removes row 1 once the pointer is Default again.
        h.form.setMousePointer(MainWindow::Busy);
        QTest::keyClick(list, Qt::Key_Delete);
        h.form.fileListCommands().clearList();
        QCOMPARE(list->count(), 3);
        h.form.setMousePointer(MainWindow::Default);
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(list->entries(), (QStringList { "/a", "/a" }));
        h.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&h.form));
        // A double-click below the last entry removes the selected one. A real
        // double-click is a press and a release, then the double-click and a release.
        list->setCurrentItem(list->topLevelItem(0));
        // Three pixels above the bottom edge, which is empty only while the two entries don't fill
        // the viewport. The check that follows guards this, since on an entry the double-click
        // would test something else.
        const QPoint blank(10, list->viewport()->height() - 3);
        QVERIFY(!list->itemAt(blank));
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, blank);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, blank);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, blank);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, blank);
        QCOMPARE(list->count(), 1);
        // Clearing the selection leaves the current item in place, so this shows that Delete goes
        // by what is selected, not by what is current.
        list->clearSelection();
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(list->count(), 1);
        h.form.fileListCommands().clearList();
        QCOMPARE(list->count(), 0);
    }

    // Each move onto another row swaps the held entry with the one there, and the held entry is
    // then followed from its new row. From 1 2 3 3, dragging row 0 to row 2 gives 3 2 1 3, where
    // an insertion would have given 2 3 1 3. Going on to row 1 swaps the held "/1" with "/2".
    void moveByDragging()
    {
        Harness h;
        FileListView* list = ui(h.form).fileList;
        list->resize(300, 200);
        list->addEntries({ "/1", "/2", "/3", "/3" });
        int screenY = 330; // inside the band where nothing scrolls
        // Scrolling depends on this position, while the rows come from the mouse events, so the
        // test sets the two apart. The real pointer would make the outcome depend on the machine.
        list->setCursorPosition([&] { return QPoint(0, screenY); });
        const auto at = [&](int row) { return list->visualItemRect(list->topLevelItem(row)).center(); };
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at(0));
        QTest::mouseMove(list->viewport(), at(2));
        QCOMPARE(list->entries(), (QStringList { "/3", "/2", "/1", "/3" })); // a pairwise exchange
        QTest::mouseMove(list->viewport(), at(1));
        QCOMPARE(list->entries(), (QStringList { "/3", "/1", "/2", "/3" }));
        QTest::mouseMove(list->viewport(), at(1)); // the same text: nothing changes
        QCOMPARE(list->entries(), (QStringList { "/3", "/1", "/2", "/3" }));
        // The release ends the drag, so the move to row 3 that follows has nothing to carry.
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at(1));
        QTest::mouseMove(list->viewport(), at(3));
        QCOMPARE(list->entries(), (QStringList { "/3", "/1", "/2", "/3" }));

        // After Clear List a move with the button held changes nothing.
        h.form.fileListCommands().clearList();
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseMove(list->viewport(), QPoint(6, 6));
        QCOMPARE(list->count(), 0);
    }

    void autoScrollNearTheEdges()
    {
        Harness h;
        FileListView* list = ui(h.form).fileList;
        // Forty entries in a low list leave rows below the visible part, so there is something to
        // scroll to.
        list->resize(300, 80);
        QStringList many;
        for (int i = 0; i < 40; ++i)
            many << QStringLiteral("/f%1").arg(i);
        list->addEntries(many);
        h.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&h.form));
        int screenY = 400;
        // The variable is captured by reference: assigning screenY later changes what the list
        // sees without setting the function again.
        list->setCursorPosition([&] { return QPoint(0, screenY); });
        const auto at = [&](int row) { return list->visualItemRect(list->topLevelItem(row)).center(); };
        // Read after the window is exposed, when the viewport has its final height. The press goes
        // one row above this, so the first move crosses onto the last visible row.
        const int lastVisible = list->indexAt(QPoint(5, list->viewport()->height() - 2)).row();
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at(lastVisible - 1));
        QTest::mouseMove(list->viewport(), at(lastVisible));
        QVERIFY(list->verticalScrollBar()->value() > 0); // the next row was brought into view
        const int scrolled = list->verticalScrollBar()->value();
        screenY = 330;
        // The row's rectangle is worked out anew, so this aims at the same entry even though the
        // scroll has shifted it. Only screenY differs in kind from the move before: 400 scrolled,
        // 330 must not.
        QTest::mouseMove(list->viewport(), at(lastVisible));
        QCOMPARE(list->verticalScrollBar()->value(), scrolled);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton);
    }

    void drops()
    {
        Tree tree;
        Harness h;
        FileListView* list = ui(h.form).fileList;
        const QString dropped = tree.root + QStringLiteral("/~lock.txt");

        // Drag events keep a bare pointer to their data. Declared before the events, the data
        // outlives them.
        std::unique_ptr<QMimeData> text(new QMimeData);
        text->setText(QStringLiteral("/etc/passwd"));
        QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, text.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(list->viewport(), &refused);
        QVERIFY(!refused.isAccepted());
        // The drop is sent although the drag was refused, to show that the drop handler also
        // ignores plain text, even text that looks like a path.
        QDropEvent textDrop(QPointF(5, 5), Qt::CopyAction, text.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(list->viewport(), &textDrop);
        QCOMPARE(list->count(), 0);

        // Three URLs become four entries, since sub1 holds one file directly and one in a deeper
        // folder. The order of the URLs is kept.
        std::unique_ptr<QMimeData> files(urls({ dropped, tree.root + QStringLiteral("/sub1"), tree.root + QStringLiteral("/Sub2") }));
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, files.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(list->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDragMoveEvent move(QPoint(6, 6), Qt::CopyAction, files.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(list->viewport(), &move);
        QVERIFY(move.isAccepted());
        QDropEvent drop(QPointF(6, 6), Qt::CopyAction, files.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(list->viewport(), &drop);
        // The file goes in as dropped ("~" and all); each folder's files follow, walked.
        QCOMPARE(list->entries(), (QStringList { dropped, tree.root + "/sub1/x.txt", tree.root + "/sub1/deeper/y.txt",
                                      tree.root + "/Sub2/z.TXT" }));

        // A folder's URI may end in "/": it is still a folder.
        list->clearEntries();
        auto slashed = std::make_unique<QMimeData>();
        // The list is written as raw bytes so that the slash arrives exactly as given; a line in
        // this format ends with CR LF. The entry expected below has a single slash before z.TXT.
        slashed->setData(QStringLiteral("text/uri-list"),
            QUrl::fromLocalFile(tree.root + QStringLiteral("/Sub2")).toEncoded() + "/\r\n");
        QDragEnterEvent slashedEnter(QPoint(5, 5), Qt::CopyAction, slashed.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(list->viewport(), &slashedEnter);
        QDragMoveEvent slashedMove(QPoint(6, 6), Qt::CopyAction, slashed.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(list->viewport(), &slashedMove);
        QDropEvent slashedDrop(QPointF(6, 6), Qt::CopyAction, slashed.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(list->viewport(), &slashedDrop);
        QCOMPARE(list->entries(), QStringList { tree.root + "/Sub2/z.TXT" });
        QVERIFY(h.prompts.unexpected.isEmpty());
    }

    void namesShowAsTheyReadAndKeepTheirBytes()
    {
        // U+1F4F7's low half (DCF7) lies where an escaped byte would: it still shows as
        // the camera, while a Latin-1 byte shows as its letter; both give their path back.
        FileListView list;
        const QString camera = QStringLiteral("/pics/\U0001F4F7 \U0001F4BE.jpg");
        // A lone byte E9 before "." is not valid UTF-8, hence decodeLocal instead of a plain
        // literal. The dot also ends the hex escape: a letter from a to f there would be read as
        // part of it.
        const QString latin1 = decodeLocal("/pics/caf\xe9.jpg");
        list.addEntries({ camera, latin1 });
        QCOMPARE(list.topLevelItem(0)->text(0), camera);
        QCOMPARE(list.topLevelItem(1)->text(0), QStringLiteral("/pics/caf\u00e9.jpg"));
        // The paths are compared with what was added, not with the text shown: a path rebuilt from
        // the visible "é" could name another file.
        QCOMPARE(list.entries(), (QStringList { camera, latin1 }));
    }

    void pathsGivenAtStartUpJoinTheList()
    {
        // As a file manager's "Open with" passes them: files and folders, maybe relative.
        Tree tree;
        Harness h;
        const QString oldCurrent = QDir::currentPath();
        // The current folder belongs to the whole process. It is put back before the first check,
        // because a failing check returns at once and would leave later tests running in this
        // folder.
        QDir::setCurrent(tree.root);
        h.form.fileListCommands().addGivenPaths({ QStringLiteral("a.txt"), QStringLiteral("./Sub2"), tree.root + QStringLiteral("/B.jpg") });
        QDir::setCurrent(oldCurrent);
        // Relative paths come out absolute and without "./", so the entries still point to the
        // same files after the current folder changes.
        QCOMPARE(ui(h.form).fileList->entries(),
            (QStringList { tree.root + "/a.txt", tree.root + "/Sub2/z.TXT", tree.root + "/B.jpg" }));
        QVERIFY(h.prompts.unexpected.isEmpty());
    }

    void closingDuringAFolderWalkStopsIt()
    {
        QTemporaryDir dir;
        // Each photo sits two folders down in a branch of its own, so the walk has 400 folders
        // below the top one and is far from done when the window closes.
        for (int i = 0; i < 200; ++i)
            touch(dir.filePath(QStringLiteral("f%1/g/photo.jpg").arg(i)));
        Harness h;
        h.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&h.form));
        h.prompts.inputAnswers.append(QStringLiteral("jpg"));
        h.prompts.folderAnswers.append(dir.path());
        // The walk yields to the window system at its first folder: the window closes then.
        QTimer::singleShot(0, &h.form, [&] { h.form.close(); });
        QTest::mouseClick(ui(h.form).addFolderButton, Qt::LeftButton);
        QVERIFY(!h.form.isVisible());
        // A finished walk would have added 200 entries. Zero shows that files found before the
        // close are not added either.
        QCOMPARE(ui(h.form).fileList->count(), 0);
        QVERIFY(h.prompts.unexpected.isEmpty());
    }
};

// Creates the QApplication that widgets need. The moc file is included below because the Q_OBJECT
// class is defined in this source file, not in a header.
QTEST_MAIN(TestFileList)
#include "tst_filelist.moc"
