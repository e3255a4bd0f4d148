// Output files: written under a private name and put in place whole.

#include "engine/base/outputfile.h"
#include "engine/base/localtext.h"
#include "engine/base/failure.h"
#include <QTemporaryDir>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace corvane;

class TestOutputFile : public QObject {
    Q_OBJECT

private slots:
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
};

QTEST_GUILESS_MAIN(TestOutputFile)
#include "tst_outputfile.moc"
