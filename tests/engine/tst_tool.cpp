/*
 * Exercises the way from a private copy of ExifTool to a finished report. ToolDeployment sets up
 * the copy, ToolRunner starts a process and waits for it, and runToolOnFile joins the two for one
 * file. The waiting itself is tested with a small fake program whose argument steers how it
 * behaves, and a recording progress display shows what the runner did to the bar. The temporary
 * folder is renewed before each test and must be empty after it.
 */
#include "engine/base/failure.h"
#include "engine/base/localtext.h"
#include "engine/base/paths.h"
#include "engine/exiftool/filereport.h"
#include "engine/exiftool/toolcommand.h"
#include "engine/exiftool/tooldeployment.h"
#include "engine/exiftool/toolrunner.h"
#include "support/privatetemp.h"
#include "support/testfiles.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

using namespace corvane;

namespace {

// Keeps the current text and value, as a real bar would, and also the history of each set call. A
// test can thus tell a bar that was left alone from one that was changed and put back.
class RecordingBar : public ProgressDisplay {
public:
    QString text() const override { return m_text; }
    void setText(const QString& text) override
    {
        m_text = text;
        texts.append(text);
    }
    int value() const override { return m_value; }
    void setValue(int value) override
    {
        m_value = value;
        values.append(value);
    }
    QString m_text;
    int m_value = 0;
    QStringList texts;
    QList<int> values;
};

// Matches from the start of a line only, so a caller may give the name and the beginning of the
// value and leave the rest open.
bool containsLine(const QStringList& lines, const QString& prefix)
{
    for (const QString& line : lines) {
        if (line.startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace

class TestTool : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Each test gets its own temporary folder, so leftovers show.
        m_temp.start();
        // missingToolSaysHowToInstall sets this variable; clearing it here keeps that setting from
        // reaching the next test, even when that test fails halfway.
        qunsetenv("CORVANE_EXIFTOOL");
    }

    void cleanup()
    {
        // The locals of the test function are gone by now. Tests that deploy without calling
        // remove() therefore check here that destroying a ToolDeployment clears its folder too.
        QVERIFY2(m_temp.isEmpty(),
            "something was left in the temporary folder");
        qunsetenv("TEMP");
    }

    void deploysPrivateCopyAndRemovesIt()
    {
        ToolDeployment deployment;
        deployment.deploy();
        QVERIFY(deployment.folder().startsWith(m_temp.path() + u'/'));
        QVERIFY(QFileInfo(deployment.toolPath()).isExecutable());
        // Masks out the bits that let the group and others read; the result must hold neither of
        // them.
        QCOMPARE(QFile::permissions(deployment.folder()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
            QFileDevice::Permissions());
        // Copied first, so that the check after remove() does not depend on what folder() returns
        // by then.
        const QString folder = deployment.folder();
        deployment.remove();
        QVERIFY(!QFileInfo::exists(folder));
    }

    void anyFileNameReachesTheToolUnchanged_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("spaces") << "with some spaces.jpg";
        QTest::newRow("quotes") << "it's a \"quote\".jpg";
        // If a shell ever saw this name it would run touch and create a file called pwned, which
        // the test looks for afterwards.
        QTest::newRow("command substitution") << "$(touch pwned).jpg";
        QTest::newRow("backticks") << "`touch pwned`.jpg";
        QTest::newRow("separators") << "a;touch pwned&b|c.jpg";
        QTest::newRow("percent and star") << "100% *wild?.jpg";
        QTest::newRow("non-ASCII") << "Ünïcødé 写真.jpg";
        QTest::newRow("newline") << "line\nbreak.jpg";
        // Only an argument carries a line break, and then a byte that is not UTF-8 too.
        QTest::newRow("newline and Latin-1") << decodeLocal("line\nbr\xe9k.jpg");
        // ExifTool takes -ver as a request for its version number, so the name must not arrive
        // bare.
        QTest::newRow("leading minus") << "-ver";
        // A single minus stands for standard input in ExifTool, which would leave the file itself
        // unread.
        QTest::newRow("lone minus") << "-";
    }

    void anyFileNameReachesTheToolUnchanged()
    {
        QFETCH(QString, name);
        QTemporaryDir files;
        const QString path = files.filePath(name);
        const QString plain = files.filePath(QStringLiteral("plain.jpg"));
        QVERIFY(QFile::copy(testData(QStringLiteral("lens.jpg")), plain));
        // The copy is made under a plain name and then renamed with the native bytes, which also
        // works for the name that is not valid UTF-8.
        QVERIFY(::rename(nativePath(plain).constData(), nativePath(path).constData()) == 0);
        // QTemporaryDir cannot name a name that is not UTF-8 to remove it.
        const auto removeAtEnd = qScopeGuard([&] { ::unlink(nativePath(path).constData()); });

        ToolDeployment deployment;
        deployment.deploy();
        ToolRunner runner;
        // A relative path is made absolute, so "-ver" can never be read as an option.
        const QString oldCurrent = QDir::currentPath();
        // The bare name given to runToolOnFile resolves against this folder.
        QDir::setCurrent(files.path());
        const FileReport report = runToolOnFile(runner, deployment, name, nullptr, 1);
        // Restored before the checks, since a failed check returns at once and would leave later
        // tests in a folder that has been deleted.
        QDir::setCurrent(oldCurrent);

        QVERIFY(report.present);
        QVERIFY(report.lines.first().startsWith(QStringLiteral("ExifTool Version Number")));
        QVERIFY(containsLine(report.lines, QStringLiteral("Lens Model                      : Corvane 35mm F2")));
        // A command started by accident could have run in either working directory or in the
        // deployed folder, so all three are searched.
        for (const QString& dir : { files.path(), deployment.folder(), oldCurrent })
            QVERIFY2(!QFileInfo::exists(dir + QStringLiteral("/pwned")), "another command ran");
    }

    void reportsOfFilesTheToolCannotRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("unread");
        QTest::newRow("missing") << "missing" << "No such file or directory";
        QTest::newRow("empty") << "empty" << "";
        QTest::newRow("unknown type") << "unknown" << "";
        QTest::newRow("folder") << "folder" << "it is a folder";
    }

    void reportsOfFilesTheToolCannotRead()
    {
        QFETCH(QString, kind);
        QTemporaryDir files;
        QString path = files.filePath(kind);
        // Opening the unnamed QFile creates the file, and its destructor closes it at the end of
        // the statement, leaving zero bytes.
        if (kind == u"empty")
            QFile(path).open(QIODevice::WriteOnly);
        if (kind == u"unknown") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a known format\n");
        }
        if (kind == u"folder")
            QVERIFY(QDir().mkpath(path));

        ToolDeployment deployment;
        deployment.deploy();
        ToolRunner runner;
        const FileReport report = runToolOnFile(runner, deployment, path, nullptr, 1);
        // A file the tool read has a report, even when it only says what is wrong with
        // the file; one it could not read at all has a reason instead.
        QFETCH(QString, unread);
        QCOMPARE(report.unread, unread);
        // The two fields exclude each other: a report is present exactly when there is no reason
        // for its absence.
        QCOMPARE(report.present, unread.isEmpty());
        if (unread.isEmpty())
            QVERIFY(report.lines.size() > 1);
        if (kind == u"missing")
            QVERIFY(report.standardError.contains("File not found"));
    }

    void missingToolSaysHowToInstall()
    {
        // Points the deployment at a path where nothing exists, so deploy() has to throw.
        qputenv("CORVANE_EXIFTOOL", QByteArray("/nonexistent/exiftool"));
        ToolDeployment deployment;
        try {
            deployment.deploy();
            QFAIL("deployment succeeded without a tool");
        } catch (const Failure& failure) {
            QVERIFY(failure.description().contains(QStringLiteral("ExifTool was not found")));
            QVERIFY(failure.description().contains(QStringLiteral("apt install libimage-exiftool-perl")));
        }
        ToolRunner runner;
        QElapsedTimer clock;
        clock.start();
        // Running with a deployment that failed must still come back with an absent report, leave
        // no report file and not hang; the time limit is generous so that a slow machine passes.
        const FileReport report = runToolOnFile(runner, deployment, testData(QStringLiteral("lens.jpg")), nullptr, 1);
        QVERIFY(!report.present);
        QVERIFY(!QFileInfo::exists(deployment.reportPath()));
        QVERIFY(clock.elapsed() < 60000);
    }

    void startFailureReturnsAtOnce()
    {
        ToolRunner runner;
        RecordingBar bar;
        ToolCommand command { QStringLiteral("/nonexistent/tool"), {}, {}, {}, {} };
        const qint32 code = runner.runAndWait(command, &bar, QStringLiteral("Processing: a"), 50, 2);
        // FailedToStart is 0 in Qt, so the expected code is the base itself; other process errors
        // would be added to it in the same way.
        QCOMPARE(code, ToolRunner::kStartErrorBase + qint32(QProcess::FailedToStart));
        QVERIFY(!runner.started());
    }

    void shortWaitLeavesTheBarAlone()
    {
        ToolRunner runner;
        RecordingBar bar;
        // Set through the members and not the setters, so the history starts empty.
        bar.m_text = QStringLiteral("Processing: a.jpg");
        bar.m_value = 50;
        ToolCommand command { QStringLiteral(FAKE_TOOL), { QStringLiteral("0.2") }, {}, {}, {} };
        QCOMPARE(runner.runAndWait(command, &bar, bar.text(), bar.value(), 2), 0);
        // The one recorded call puts the label back at the end. No waiting text and no value may
        // appear during a short wait.
        QCOMPARE(bar.texts, QStringList { QStringLiteral("Processing: a.jpg") });
        QVERIFY(bar.values.isEmpty());
        QVERIFY(runner.standardError().contains("warning from the fake tool"));
    }

    void longWaitCountsPolls()
    {
        ToolRunner runner(2);
        RecordingBar bar;
        ToolCommand command { QStringLiteral(FAKE_TOOL), { QStringLiteral("1.2") }, {}, {}, {} };
        runner.runAndWait(command, &bar, QStringLiteral("Processing: a.jpg"), 50, 2);
        QVERIFY2(bar.texts.size() > 150, "the stand-in ended too soon to test the wait");
        // The last text is left out because it is the plain label, restored after the wait. The
        // others must count up from 0 without a gap.
        for (int i = 0; i < bar.texts.size() - 1; ++i)
            QCOMPARE(bar.texts[i], QStringLiteral("Processing: a.jpg, Please wait.. %1").arg(i));
        QCOMPARE(bar.texts.last(), QStringLiteral("Processing: a.jpg"));
        // These are the values progressValueAtPoll gives at polls 50 and 200 for a start of 50 and
        // two files.
        QCOMPARE(bar.values.mid(0, 2), (QList<int> { 50, 55 }));
    }

    // The expected values fit this rule: nothing happens before poll 50, the start value is set
    // there, and then every 150 polls add a tenth of one file's share of the bar. With two files
    // the share is 50 and the step 5, so poll 350 gives 60.
    void creepingValue_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("expected"); // -1: unchanged
        QTest::newRow("before 50") << 49 << 50 << 2 << -1;
        QTest::newRow("at 50") << 50 << 50 << 2 << 50;
        QTest::newRow("between") << 120 << 50 << 2 << -1;
        QTest::newRow("at 200") << 200 << 50 << 2 << 55;
        QTest::newRow("at 350") << 350 << 50 << 2 << 60;
        // Twenty steps of 5 would reach 150; the value is held at nine tenths of the share, 50 +
        // 45 = 95.
        QTest::newRow("capped") << 50 + 150 * 20 << 50 << 2 << 95;
        // Four files have a share of 25 and a step of 2.5, which rounds to the even 2, giving 27.
        // Rounding the sum 27.5 instead would give 28.
        QTest::newRow("step rounds half to even") << 200 << 25 << 4 << 27;
        // Here the sum is rounded: 25 + 22.5 = 47.5 becomes 48.
        QTest::newRow("cap rounds") << 50 + 150 * 30 << 25 << 4 << 48;
    }

    void creepingValue()
    {
        QFETCH(int, n);
        QFETCH(int, start);
        QFETCH(int, count);
        const auto value = progressValueAtPoll(n, start, count);
        QFETCH(int, expected);
        // A poll that changes nothing yields an empty optional, which maps to the -1 of the table.
        QCOMPARE(value.value_or(-1), expected);
    }

    void abortKillsTheTool()
    {
        ToolRunner runner;
        ToolCommand command { QStringLiteral(FAKE_TOOL), { QStringLiteral("hang") }, {}, {}, {} };
        // The timer can only fire if runAndWait keeps processing events while it waits, so this
        // also fails for a wait that blocks the thread.
        QTimer::singleShot(200, [&] { runner.abort(); });
        QElapsedTimer clock;
        clock.start();
        runner.runAndWait(command, nullptr, {}, 0, 1);
        QVERIFY(runner.interrupted());
        QVERIFY(clock.elapsed() < 60000);
    }

private:
    PrivateTemp m_temp;
};

QTEST_GUILESS_MAIN(TestTool)
#include "tst_tool.moc"
