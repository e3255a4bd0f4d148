/*
 * Runs the corvane-extract command inside the test process through runExtractCommand, with
 * std::tmpfile streams standing in for stdout and stderr. The tests check the exit code first,
 * then what was printed or which files the run wrote to its output folder. The command's output
 * folders and the copied samples live in QTemporaryDir folders, while init and cleanup surround
 * each test with a check that m_temp ends up empty.
 */
#include "cli/extractcommand.h"
#include "support/privatetemp.h"
#include "support/testfiles.h"
#include "support/workbookreader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
        // Qt Test calls init and cleanup around every data row too, so each row of
        // commandLineUsage gets its own check.
        m_temp.start();
    }

    void cleanup()
    {
        // The test function has returned by now, so its local QTemporaryDir objects are already
        // gone. A failure here counts against the test that just ran.
        QVERIFY2(m_temp.isEmpty(), "something was left in the temporary folder");
    }

    void commandLineUsage_data()
    {
        // Exit code 2 means the arguments were refused, and 0 that help was asked for.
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
        // The program name goes first, as argv[0] would, and the row's arguments follow it.
        QCOMPARE(runExtractCommand(QStringList { QStringLiteral("corvane-extract") } + args, out, err, false), code);
        // Requested help belongs on the output stream and a refusal on the error stream, so the
        // expected code picks which one to read. The rewind is needed because writing left the
        // position at the end.
        std::rewind(code == 0 ? out : err);
        // One byte less than the buffer is read, so the zero fill always leaves a terminator for
        // QByteArray. The usage line must therefore appear within the first 255 bytes.
        char buffer[256] = {};
        QVERIFY(std::fread(buffer, 1, sizeof buffer - 1, code == 0 ? out : err) > 0);
        QVERIFY(QByteArray(buffer).contains("Usage: corvane-extract"));
        std::fclose(out);
        std::fclose(err);
    }

    void commandLineWalksFoldersAndCountsFailures()
    {
        QTemporaryDir tree;
        // QFile::copy does not create folders, so a and a/b must exist first.
        QDir().mkpath(tree.filePath(QStringLiteral("a/b")));
        // The upper-case extension checks that "--ext jpg" ignores case.
        QFile::copy(testData(QStringLiteral("lens.jpg")), tree.filePath(QStringLiteral("a/b/one.JPG")));
        QFile::copy(testData(QStringLiteral("nolens.jpg")), tree.filePath(QStringLiteral("a/two.jpg")));
        // JPEG content under a .png name shows that the file name, not the content, decides what
        // is skipped.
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
        // Plain path order would put a/b/one.JPG before a/two.jpg. Expecting two.jpg first pins
        // that a folder's own files come before those of its subfolders.
        QVERIFY(written.startsWith("File: " + tree.filePath(QStringLiteral("a/two.jpg")).toUtf8()));
        QVERIFY(written.contains("File: " + tree.filePath(QStringLiteral("a/b/one.JPG")).toUtf8()));
        QVERIFY(!written.contains("skip.png"));

        // A failure (here: no ExifTool) is printed in the report's text and gives exit 1.
        qputenv("CORVANE_EXIFTOOL", "/nonexistent/exiftool");
        QCOMPARE(runExtractCommand(args, stdoutFile, stderrFile, false), 1);
        // The variable belongs to the whole process. Left set, it would make the extraction in the
        // next test fail as well.
        qunsetenv("CORVANE_EXIFTOOL");
        // Both runs wrote to this stream, so reading starts with anything the first run printed.
        std::rewind(stderrFile);
        char buffer[512] = {};
        QVERIFY(std::fread(buffer, 1, sizeof buffer - 1, stderrFile) > 0);
        QVERIFY(QByteArray(buffer).contains("ExifTool was not found"));
        // The check stops before the number, so the test does not depend on which step failed.
        QVERIFY(QByteArray(buffer).contains("in Corvix2021/08/31.Form1.ExtractMeta at line "));
        std::fclose(stdoutFile);
        std::fclose(stderrFile);
    }

    void sameBytesWhateverTheSessions()
    {
        // Files of several kinds, read once by one session and once by four.
        QDir().mkpath(m_files.filePath(QStringLiteral("in")));
        const QStringList sources { testData(QStringLiteral("lens.jpg")), testData(QStringLiteral("nolens.jpg")),
            QStringLiteral(CORVANE_SOURCE_DIR "/assets/Samples/Test Tone.mp3"),
            QStringLiteral(CORVANE_SOURCE_DIR "/assets/Samples/Gradient.png"),
            QStringLiteral(CORVANE_SOURCE_DIR "/assets/Samples/Mountain Lake.jpg") };
        // Five sources over twenty turns give four copies of each. The number keeps the names
        // distinct, since QFile::copy will not overwrite, and its zero padding keeps name order
        // equal to copy order: i = 7 takes sources[2] and becomes "07_Test Tone.mp3".
        for (int i = 0; i < 20; ++i) {
            const QString source = sources[i % sources.size()];
            QFile::copy(source, m_files.filePath(QStringLiteral("in/%1_%2").arg(i, 2, 10, QLatin1Char('0')).arg(QFileInfo(source).fileName())));
        }
        // One map per run, keyed by format and file name, so equally named files of two formats
        // stay apart.
        QMap<QString, QByteArray> outputs[2];
        const QStringList jobs { QStringLiteral("1"), QStringLiteral("4") };
        for (int run = 0; run < 2; ++run) {
            for (const QString& format : { QStringLiteral("text"), QStringLiteral("columns") }) {
                // Each run and format gets a folder of its own, such as out1/columns, beside "in"
                // so that results are never read as input. The test does not create it; the
                // command has to.
                const QString out = m_files.filePath(QStringLiteral("out%1/%2").arg(run).arg(format));
                std::FILE* stdoutFile = std::tmpfile();
                std::FILE* stderrFile = std::tmpfile();
                QCOMPARE(runExtractCommand({ QStringLiteral("corvane-extract"), QStringLiteral("--jobs"), jobs[run],
                                               QStringLiteral("--format"), format, QStringLiteral("--output"), out,
                                               m_files.filePath(QStringLiteral("in")) },
                             stdoutFile, stderrFile, false),
                    0);
                std::fclose(stdoutFile);
                std::fclose(stderrFile);
                for (const QString& name : QDir(out).entryList(QDir::Files))
                    outputs[run].insert(format + u'/' + name, comparable(out + u'/' + name));
            }
        }
        // Without this count, two runs that wrote nothing would compare as equal.
        QCOMPARE(outputs[0].size(), 2);
        QCOMPARE(outputs[1], outputs[0]);
    }

private:
    PrivateTemp m_temp;
    // Created with the test object and removed with it, so it outlasts the single test functions.
    QTemporaryDir m_files;
};

QTEST_GUILESS_MAIN(TestExtractCommand)
#include "tst_extractcommand.moc"
