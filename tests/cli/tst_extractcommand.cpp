#include "cli/extractcommand.h"
#include "support/privatetemp.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace corvane;

// corvane-extract's command in this process: its usage, and a run over a walked folder.
class TestExtractCommand : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_temp.start();
    }

    void cleanup()
    {
        QVERIFY2(m_temp.isEmpty(), "something was left in the temporary folder");
    }

    void commandLineUsage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("no path") << QStringList {} << 2;
        QTest::newRow("bad format") << QStringList { "--format", "pdf", "x" } << 2;
        QTest::newRow("unknown option") << QStringList { "--bogus", "x" } << 2;
        QTest::newRow("help") << QStringList { "--help" } << 0;
    }

    void commandLineUsage()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        QCOMPARE(runExtractCommand(QStringList { QStringLiteral("corvane-extract") } + args, out, err, false), code);
        std::rewind(code == 0 ? out : err);
        char buffer[256] = {};
        QVERIFY(std::fread(buffer, 1, sizeof buffer - 1, code == 0 ? out : err) > 0);
        QVERIFY(QByteArray(buffer).contains("Usage: corvane-extract"));
        std::fclose(out);
        std::fclose(err);
    }

    void commandLineWalksFoldersAndCountsFailures()
    {
        QTemporaryDir tree;
        QDir().mkpath(tree.filePath(QStringLiteral("a/b")));
        QFile::copy(testData(QStringLiteral("lens.jpg")), tree.filePath(QStringLiteral("a/b/one.JPG")));
        QFile::copy(testData(QStringLiteral("nolens.jpg")), tree.filePath(QStringLiteral("a/two.jpg")));
        QFile::copy(testData(QStringLiteral("nolens.jpg")), tree.filePath(QStringLiteral("a/skip.png")));
        QTemporaryDir out;
        std::FILE* stdoutFile = std::tmpfile();
        std::FILE* stderrFile = std::tmpfile();
        const QStringList args { QStringLiteral("corvane-extract"), QStringLiteral("--ext"), QStringLiteral("jpg"),
            QStringLiteral("--filter"), QStringLiteral("Image Size"), QStringLiteral("--output"), out.path(), tree.path() };
        QCOMPARE(runExtractCommand(args, stdoutFile, stderrFile, false), 0);
        QFile text(out.filePath(QStringLiteral("extraction.txt")));
        QVERIFY(text.open(QIODevice::ReadOnly));
        const QByteArray written = text.readAll();
        QVERIFY(written.startsWith("File: " + tree.filePath(QStringLiteral("a/two.jpg")).toUtf8()));
        QVERIFY(written.contains("File: " + tree.filePath(QStringLiteral("a/b/one.JPG")).toUtf8()));
        QVERIFY(!written.contains("skip.png"));

        // A failure (here: no ExifTool) is printed in the report's text and gives exit 1.
        qputenv("CORVANE_EXIFTOOL", "/nonexistent/exiftool");
        QCOMPARE(runExtractCommand(args, stdoutFile, stderrFile, false), 1);
        qunsetenv("CORVANE_EXIFTOOL");
        std::rewind(stderrFile);
        char buffer[512] = {};
        QVERIFY(std::fread(buffer, 1, sizeof buffer - 1, stderrFile) > 0);
        QVERIFY(QByteArray(buffer).contains("ExifTool was not found"));
        QVERIFY(QByteArray(buffer).contains("in Corvix2021/08/31.Form1.ExtractMeta at line "));
        std::fclose(stdoutFile);
        std::fclose(stderrFile);
    }

private:
    PrivateTemp m_temp;
};

QTEST_GUILESS_MAIN(TestExtractCommand)
#include "tst_extractcommand.moc"
