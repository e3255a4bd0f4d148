#include "engine/base/localtext.h"
#include "engine/base/fileoperations.h"
#include "engine/base/paths.h"
#include "engine/base/outputfile.h"
#include "engine/base/failure.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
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
        QTest::newRow("no dot") << "readme" << "readme" << "readme" << "readme";
        QTest::newRow("dot only in folder") << "/my.dir/readme" << "readme" << "/my" << "dir/readme";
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
        QTest::newRow("four inside become two") << "a////b" << "a//b";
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

    void removeFileNeverFails()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ro.txt"));
        writeTextFile(QStringLiteral("x"), path);
        QFile::setPermissions(path, QFileDevice::ReadOwner);
        removeFile(path);
        QVERIFY(!QFile::exists(path));
        removeFile(dir.filePath(QStringLiteral("missing")));
        removeFile(QString());
        QVERIFY(fileExists(dir.path()));
        QVERIFY(!fileExists(dir.filePath(QStringLiteral("missing"))));
    }

    void writeBytesIfMissingKeepsExisting()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tool"));
        writeBytesIfMissing("first", path);
        writeBytesIfMissing("second", path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("first"));
    }

    void textFiles()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.txt"));
        writeTextFile(QStringLiteral("old\r\n"), path);
        writeTextFile(QStringLiteral("one\r\ntwo\r\n"), path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("one\r\ntwo\r\n"));
        file.close();

        QCOMPARE(splitLocalLines("one\r\ntwo"), (QStringList { "one", "two" }));
        QCOMPARE(splitLocalLines(QByteArray()), QStringList { QString() });
        QCOMPARE(splitLocalLines("a\nb\r\nc"), (QStringList { "a", "b", "c" }));

        QVERIFY_THROWS_EXCEPTION(Failure,
            writeTextFile(QStringLiteral("x"), dir.filePath(QStringLiteral("no/such/folder.txt"))));
    }

    void twoWritersOfOneOutputNeverShareAPart()
    {
        // Two runs writing the same output without a lock between them (another user's
        // lock file in a shared folder) each write a part of their own: neither loses
        // its output into the other's, and the one put in place last is whole.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("extraction.txt"));
        const auto readAll = [](const QString& name) {
            QFile file(name);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        OutputFile first;
        OutputFile second;
        first.create(path);
        second.create(path);
        first.append(QStringLiteral("first run\r\n"));
        second.append(QStringLiteral("second run\r\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
        first.close();
        QCOMPARE(readAll(path), QByteArray("first run\r\n"));
        second.close();
        QCOMPARE(readAll(path), QByteArray("second run\r\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("extraction.txt") });
    }

    void textCrossesEveryBoundaryWhole_data()
    {
        // Bytes as a name or a report has them; the text a cell or a JSON string shows; the
        // same on a terminal.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("onTerminal");
        QTest::newRow("ASCII") << QByteArray("IMG_0001.JPG") << QStringLiteral("IMG_0001.JPG") << QStringLiteral("IMG_0001.JPG");
        // Low halves DCF7, DCC1, DCC4, DCBE and DC80 lie where escaped bytes do.
        QTest::newRow("pairs whose low half looks like a byte")
            << QByteArray("\xf0\x9f\x93\xb7\xf0\x9f\x93\x81\xf0\x9f\x93\x84\xf0\x9f\x92\xbe\xf0\xa0\x82\x80")
            << QStringLiteral("\U0001F4F7\U0001F4C1\U0001F4C4\U0001F4BE\U00020080")
            << QStringLiteral("\U0001F4F7\U0001F4C1\U0001F4C4\U0001F4BE\U00020080");
        QTest::newRow("every plane") << QByteArray("A \xc3\xa9 \xe4\xb8\xad \xef\xbf\xbe \xf4\x8f\xbf\xbd")
                                     << QStringLiteral("A \u00e9 \u4e2d \ufffe \U0010FFFD")
                                     << QStringLiteral("A \u00e9 \u4e2d \ufffe \U0010FFFD");
        QTest::newRow("bytes that are not UTF-8") << QByteArray("\xe9t\xe9 \xff \xed\xa0\x80 \xc0\xaf")
                                                  << QStringLiteral("\u00e9t\u00e9 \u00ff \u00ed\u00a0\u0080 \u00c0\u00af")
                                                  << QStringLiteral("\u00e9t\u00e9 \u00ff \u00ed\u00a0\\x80 \u00c0\u00af");
        QTest::newRow("a byte beside a pair") << QByteArray("\xe9\xf0\x9f\x93\xb7\xe9") << QStringLiteral("\u00e9\U0001F4F7\u00e9")
                                              << QStringLiteral("\u00e9\U0001F4F7\u00e9");
        QTest::newRow("controls") << QByteArray("a\r\nb\x1b[31m\x7f\xc2\x85\\")
                                  << QStringLiteral("a\r\nb\u001b[31m\u007f\u0085\\")
                                  << QStringLiteral("a\\x0d\\x0ab\\x1b[31m\\x7f\\x85\\\\");
    }

    void textCrossesEveryBoundaryWhole()
    {
        // The one pair of functions that turns bytes into text and back, and the text
        // each place that shows it gets: valid Unicode, never a lone surrogate.
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QFETCH(QString, onTerminal);
        const QString text = decodeLocal(bytes);
        QCOMPARE(encodeLocal(text), bytes);
        QCOMPARE(displayText(text), shown);
        QVERIFY(!holdsLoneSurrogates(displayText(text)));
        QCOMPARE(holdsByteEscapes(text), QString::fromUtf8(bytes).toUtf8() != bytes);
        QCOMPARE(escapedForTerminal(text), onTerminal);
        // Text from elsewhere (JSON's "\udc80") may hold a lone surrogate of either half.
        QCOMPARE(displayText(QString(QChar(0xD83D)) + QChar(0xDC80) + QChar(0xDD00)), QString(QChar(0xD83D)) + QChar(0xDC80) + QChar(0xFFFD));
    }

    void localTextKeepsEveryByte()
    {
        const QByteArray bytes("Caf\xc3\xa9 \xe9t\xe9 \xff\xfe \xf0\x9f\x93\xb7 \xed\xa0\x80 \xc0\xaf end");
        const QString text = decodeLocal(bytes);
        QCOMPARE(encodeLocal(text), bytes);
        QVERIFY(text.startsWith(QStringLiteral("Café ")));
        QCOMPARE(displayText(decodeLocal("\xe9t\xe9")), QStringLiteral("été"));
        // A long text, mostly one byte a character, then a pair and escaped bytes.
        const QString longText = QString(50000, u'a') + QStringLiteral("\U0001F4F7") + QString(50000, QChar(0xDCE9));
        const QByteArray longBytes = encodeLocal(longText);
        QCOMPARE(longBytes.size(), 100004);
        QCOMPARE(decodeLocal(longBytes), longText);
    }
};

QTEST_GUILESS_MAIN(TestPaths)
#include "tst_paths.moc"
