/*
 * Checks the two steps that turn a folder into a list of files, and the rules for names they rest
 * on. collectSubfolders grows a list that starts with one folder, and fileAddingPass then reads
 * that list and gives the files matching a pattern, so the walk has to come first. Results are
 * compared as whole lists, which makes their order part of what is checked. Folder paths carry a
 * trailing slash throughout.
 */
#include "engine/base/errorreporter.h"
#include "engine/files/fileadding.h"
#include "engine/files/folderwalk.h"
#include "support/foldertree.h"

#include <QProcess>
#include <QTest>

using namespace corvane;

namespace {

// Keeps what it is told: the walk of the tree reports nothing.
class ScriptedReporter : public ErrorReporter {
public:
    // Errors are gathered rather than failed on at once, so the slot can check after the walk that
    // there were none.
    void reportError(const QString& text) override { unexpected.append(text); }
    QStringList unexpected;
};

} // namespace

class TestFolders : public QObject {
    Q_OBJECT

private slots:
    void wildcard_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        QTest::newRow("all with dot") << "*.*" << "a.txt" << true;
        QTest::newRow("all without dot") << "*.*" << "README" << true;
        QTest::newRow("extension any case") << "*.jpg" << "IMG_1.JPG" << true;
        QTest::newRow("other extension") << "*.jpg" << "a.jpeg" << false;
        QTest::newRow("question mark") << "?.txt" << "a.txt" << true;
        QTest::newRow("question mark needs one") << "?.txt" << ".txt" << false;
        // An extension typed with its own dot after "*." makes this pattern. It asks for two dots
        // in a row, and a.jpg has one.
        QTest::newRow("dot answer gives two dots") << "*..jpg" << "a.jpg" << false;
        QTest::newRow("star in middle") << "a*z.*" << "abcz.q" << true;
        // Letters compare without regard to case in every pattern, not only "*.EXT".
        QTest::newRow("question mark, other case") << "*.jp?" << "IMG.JPG" << true;
        // The name has no dot at all, so a final ".*" may stand for nothing, here as in "*.*".
        QTest::newRow("star in middle, other case") << "A*Z.*" << "abcz" << true;
        QTest::newRow("other case, no match") << "*.jp?" << "IMG.PNG" << false;
    }

    void wildcard()
    {
        // The rule as the walk applies it to a folder's files.
        QFETCH(QString, pattern);
        QFETCH(QString, name);
        QFETCH(bool, matches);
        QTemporaryDir dir;
        touch(dir.filePath(name));
        // The folder holds one file, so the answer is either that bare name, without its folder,
        // or an empty list.
        QCOMPARE(listFolderFiles(dir.path(), pattern), matches ? QStringList { name } : QStringList());
    }

    void unsafeNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("unsafe");
        QTest::newRow("plain") << "photos 2024" << false;
        QTest::newRow("non-ASCII") << "Ærø 写真 📷" << false;
        QTest::newRow("newline") << "a\nb" << true;
        QTest::newRow("delete") << "a\x7f" << true;
        QTest::newRow("C1 control") << QString(QChar(0x85)) << true;
        QTest::newRow("question mark") << "what?" << true;
        // U+FFFD is what decoders put in place of bytes they cannot read, so the real name is
        // already lost.
        QTest::newRow("undecodable") << QString(QChar(0xFFFD)) << true;
        QTest::newRow("empty") << "" << false;
    }

    void unsafeNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, unsafe);
        QCOMPARE(hasUnsafeChars(name), unsafe);
    }

    void walkOrderAndSkips_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("ending");
        QTest::newRow("all") << "*.*" << "";
        QTest::newRow("txt") << "*.txt" << ".txt";
        QTest::newRow("jpg") << "*.jpg" << ".jpg";
        QTest::newRow("txt, other case, with ?") << "*.T?T" << ".txt";
    }

    void walkOrderAndSkips()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, ending);
        Tree tree;
        QStringList set { tree.root + u'/' };
        ScriptedReporter reporter;
        // The list is both input and output: it goes in with the root alone and comes back with
        // the subfolders added.
        collectSubfolders(set, true, &reporter);
        QVERIFY(reporter.unexpected.isEmpty());
        QCOMPARE(fileAddingPass(set, pattern), tree.expected(ending));
    }

    void chosenLinkIsWalked()
    {
        Tree tree;
        const QString link = tree.dir.path() + QStringLiteral("/link");
        QVERIFY(QFile::link(tree.root + QStringLiteral("/sub1"), link));
        QStringList set { link + u'/' };
        collectSubfolders(set, true, nullptr);
        // Paths keep the link's name instead of the target's, and the folder's own file comes
        // before the one a level deeper.
        QCOMPARE(fileAddingPass(set, QStringLiteral("*.*")), (QStringList { link + "/x.txt", link + "/deeper/y.txt" }));
    }

    void wideAndDeepTreesKeepLevelOrder()
    {
        // More folders with subfolders on one level than the walk keeps open at once,
        // and a chain deeper than any photo library: every folder once, level by level.
        QTemporaryDir dir;
        QStringList level1, level2;
        for (int i = 0; i < 300; ++i) {
            // Three digits with leading zeros make name order the same as number order. Unpadded,
            // f10 would sort before f2 and the expected lists would be wrong.
            const QString name = QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0'));
            touch(dir.filePath(name + QStringLiteral("/g/photo.jpg")));
            level1 << dir.path() + u'/' + name + u'/';
            level2 << dir.path() + u'/' + name + QStringLiteral("/g/");
        }
        // The chain hangs below the first folder's g, so its 400 folders each form a level of
        // their own after level1 and level2.
        QString deep = dir.path() + QStringLiteral("/f000/g");
        QStringList chain;
        for (int i = 0; i < 400; ++i) {
            deep += QStringLiteral("/d");
            chain << deep + u'/';
        }
        touch(deep + QStringLiteral("/bottom.jpg"));
        QStringList set { dir.path() + u'/' };
        FolderListings listings;
        collectSubfolders(set, true, nullptr, {}, &listings);
        QCOMPARE(set, QStringList { dir.path() + u'/' } + level1 + level2 + chain);
        const QStringList files = fileAddingPass(set, QStringLiteral("*.JPG"), &listings);
        // A pass that uses the listings saved by the walk must give the same files as one that
        // reads the folders again.
        QCOMPARE(files, fileAddingPass(set, QStringLiteral("*.JPG")));
        // 300 files named photo.jpg and the single bottom.jpg, all matched although the pattern is
        // in capitals.
        QCOMPARE(files.size(), 301);
        QCOMPARE(files.last(), deep + QStringLiteral("/bottom.jpg"));
        // Takes the deep chain away before QTemporaryDir removes the rest when the slot ends.
        QProcess::execute(QStringLiteral("rm"), { QStringLiteral("-rf"), dir.path() + QStringLiteral("/f000") });
    }

    void vanishedFolderIsDropped()
    {
        QStringList set { QStringLiteral("/nonexistent/corvane/") };
        // With no reporter given, a starting folder that does not exist must pass quietly and add
        // no files.
        collectSubfolders(set, true, nullptr);
        QCOMPARE(fileAddingPass(set, QStringLiteral("*.*")), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestFolders)
#include "tst_folders.moc"
