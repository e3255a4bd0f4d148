// Paths: their parts, and separators collapsed.

#include "engine/base/paths.h"
#include <QTest>

using namespace corvane;

class TestPaths : public QObject {
    Q_OBJECT

private slots:
    void nameParts_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("stripped");
        QTest::addColumn<QString>("extension");
        QTest::newRow("plain") << "/a/b.jpg" << "b.jpg" << "/a/b" << "jpg";
        QTest::newRow("no folder") << "b.jpg" << "b.jpg" << "b" << "jpg";
        QTest::newRow("two dots") << "/a/b.c.jpg" << "b.c.jpg" << "/a/b.c" << "jpg";
        // Without a dot both functions give back the whole path, so an extension equal to the path
        // means there is none.
        QTest::newRow("no dot") << "readme" << "readme" << "readme" << "readme";
        // The last dot of the whole path decides, even one in a folder's name: the cut falls after
        // "/my", and the rest counts as the extension.
        QTest::newRow("dot only in folder") << "/my.dir/readme" << "readme" << "/my" << "dir/readme";
        // A dot in first place is not cut off by stripExtension, though extensionOf still takes
        // what follows it.
        QTest::newRow("leading dot") << ".profile" << ".profile" << ".profile" << "profile";
        QTest::newRow("empty") << "" << "" << "" << "";
        QTest::newRow("trailing separator") << "/a/b/" << "" << "/a/b/" << "/a/b/";
    }

    void nameParts()
    {
        QFETCH(QString, path);
        QFETCH(QString, fileName);
        QCOMPARE(fileNameOf(path), fileName);
        QFETCH(QString, stripped);
        QCOMPARE(stripExtension(path), stripped);
        QFETCH(QString, extension);
        QCOMPARE(extensionOf(path), extension);
    }

    void collapse_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("doubled inside") << "/out//x" << "/out/x";
        // Each pair becomes one separator in a single pass, so four leave two. The result is not
        // collapsed again.
        QTest::newRow("four inside become two") << "a////b" << "a//b";
        // At the start the whole run shrinks to one separator, unlike a run inside the path.
        QTest::newRow("leading run") << "////srv/share" << "/srv/share";
        QTest::newRow("single leading") << "/a" << "/a";
        QTest::newRow("root doubled") << "//" << "/";
        QTest::newRow("relative") << "a//b/c" << "a/b/c";
        QTest::newRow("empty") << "" << "";
    }

    void collapse()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(collapseSeparators(path), expected);
    }
};

QTEST_GUILESS_MAIN(TestPaths)
#include "tst_paths.moc"
