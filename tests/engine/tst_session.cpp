/*
 * Checks how files are read through ExifTool: by a session that keeps one process open for many
 * files, by a one-off process, and by a pool that reads ahead with several sessions. Most tests
 * deploy the tool, start a session with the deployment's path, arguments and environment, submit
 * numbered files and let the event loop run until a Listener has the answers. What comes back is
 * compared with ExifTool run on its own, or with a fake tool told through environment variables
 * where to hang or crash. Those variables belong to the whole process, so they are set before a
 * tool is started and taken back when the test ends.
 */
#include "support/testfiles.h"
#include "engine/exiftool/reportpool.h"
#include "engine/base/localtext.h"
#include "engine/exiftool/filereport.h"
#include "engine/exiftool/tooldeployment.h"
#include "engine/exiftool/toolrunner.h"
#include "engine/exiftool/toolsession.h"
#include "support/workbookreader.h"
#include "support/privatetemp.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;

namespace {

// One answered file: the number it was submitted under, with what the tool printed and what it
// complained of kept apart.
struct Done {
    int id;
    QByteArray report;
    QByteArray errors;
};

// Collects what a session answers, and waits for it.
struct Listener {
    // Make the Listener before the first submit, so that no answer is missed. It must not be
    // copied or moved afterwards, because the connected lambdas write through its this pointer.
    explicit Listener(ToolSession& session)
    {
        QObject::connect(&session, &ToolSession::commandDone, [this](int id, const QByteArray& report, const QByteArray& errors) {
            done.append({ id, report, errors });
        });
        // A failure names one file and brings along the commands the session will no longer
        // answer. Only their numbers are kept, in the order given, which is what the tests
        // compare.
        QObject::connect(&session, &ToolSession::commandFailed,
            [this](int id, const QString& description, const QList<ToolSession::Command>& rest) {
                failedId = id;
                failure = description;
                for (const auto& command : rest)
                    handedBack.append(command.id);
            });
    }
    // Runs the event loop until enough files are answered or the time is up, and returns false in
    // the second case. A failure counts as one answer and files handed back count as none: one
    // report and one failure satisfy waitFor(2).
    bool waitFor(int answers, int ms = 60000)
    {
        return QTest::qWaitFor([&] { return done.size() + (failedId ? 1 : 0) >= answers; }, ms);
    }
    QList<Done> done;
    // Zero stands for "nothing failed", so the tests number their files from 1.
    int failedId = 0;
    QString failure;
    QList<int> handedBack;
};

// Takes all that follows the first ": ", so a file name that holds the separator itself stays
// whole. The space at the end of the prefix keeps out tags whose names merely begin the same way.
// Without such a line the result is empty.
QString fileNameLine(const QStringList& lines)
{
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("File Name ")))
            return line.section(QStringLiteral(": "), 1);
    }
    return {};
}

// Leaves out the access and inode times, which can change between two readings of the same file
// and would make equal reports look different.
QStringList comparableLines(const QByteArray& report)
{
    QStringList lines = splitLocalLines(report);
    lines.removeIf([](const QString& line) { return line.startsWith(QStringLiteral("File Access")) || line.startsWith(QStringLiteral("File Inode")); });
    return lines;
}

// Returns standard output only. A program that does not start gives an empty result, so callers
// compare with text they expect and not just with another result.
QByteArray runProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return process.readAllStandardOutput();
}

// A session of the deployment's copy, in the environment the copy runs in.
std::unique_ptr<ToolSession> sessionOf(const ToolDeployment& deployment)
{
    // Path, arguments and folder are taken from the deployment here, so deploy() must have been
    // called before.
    auto session = std::make_unique<ToolSession>(deployment.toolPath(), deployment.leadingArguments(), deployment.folder());
    // A process gets its environment when it is started, so this has to come before start().
    session->setEnvironment(deployment.environment());
    return session;
}

// The reports of one session of a new run's tool, in the order the files are given.
QList<QByteArray> readInOneSession(const QStringList& files)
{
    // Every call deploys anew, as a new run would, and so meets the cache folder as the call
    // before left it.
    ToolDeployment deployment;
    deployment.deploy();
    const auto session = sessionOf(deployment);
    Listener listener(*session);
    QList<QByteArray> reports;
    // A session that does not start gives an empty list, which callers can tell from the count.
    if (!session->start())
        return reports;
    for (int i = 0; i < files.size(); ++i)
        session->submit({ i + 1, files[i] });
    // All files are submitted before the first answer is awaited, so the later ones wait in the
    // session while the earlier ones are read.
    listener.waitFor(files.size());
    session->finish();
    for (const Done& done : listener.done)
        reports.append(done.report);
    return reports;
}

} // namespace

// Each test works in its own folder, m_files, while m_temp watches the temporary folder for
// anything a deployment or session leaves there. A test that ends early still goes through
// cleanup(), so this holds for failed tests too.
class TestSession : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_temp.start();
        // Assigning the new folder deletes the one of the test before, with its files.
        m_files = std::make_unique<QTemporaryDir>();
    }

    void cleanup()
    {
        // The tests set these two and do not unset them themselves. It is done here because
        // cleanup() also runs after a failed check, which leaves the test function at once.
        qunsetenv("FAKE_TOOL_HANG");
        qunsetenv("FAKE_TOOL_CRASH");
        QVERIFY2(m_temp.isEmpty(),
            "something was left in the temporary folder");
    }

    // Three commands in one session, with a missing file in the middle. Two files are named like
    // the marker that ends an answer, one of them with a number that is also in use as a command's
    // own, so the markers must be told from the same text inside a report.
    void protocolWithTheRealTool()
    {
        ToolDeployment deployment;
        deployment.deploy();
        const QString ready = m_files->filePath(QStringLiteral("{ready}"));
        const QString ready8 = m_files->filePath(QStringLiteral("{ready8}"));
        QFile::copy(testData(QStringLiteral("lens.jpg")), ready);
        QFile::copy(testData(QStringLiteral("nolens.jpg")), ready8);
        const auto session = sessionOf(deployment);
        Listener listener(*session);
        QVERIFY(session->start());
        // The numbers need not follow one another: 7, 8 and 12 come back as they were given, in
        // the order submitted.
        session->submit({ 7, ready });
        session->submit({ 8, m_files->filePath(QStringLiteral("missing.jpg")) });
        session->submit({ 12, ready8 });
        QVERIFY(listener.waitFor(3));
        QCOMPARE(listener.done.size(), 3);
        QCOMPARE(listener.done[0].id, 7);
        QCOMPARE(listener.done[1].id, 8);
        QCOMPARE(listener.done[2].id, 12);
        // A file named like the end marker does not end its report early.
        QVERIFY(listener.done[0].report.contains("File Name                       : {ready}\n"));
        QVERIFY(listener.done[0].report.contains("Lens Model"));
        QVERIFY(listener.done[2].report.contains("File Name                       : {ready8}\n"));
        // The missing file's complaint belongs to its own command.
        QCOMPARE(listener.done[1].report, QByteArray());
        QVERIFY(listener.done[1].errors.contains("File not found"));
        QVERIFY(listener.done[0].errors.isEmpty());
        QVERIFY(listener.done[2].errors.isEmpty());
        session->finish();
        // Checked without running the event loop in between: once finish() returns, the session
        // has to know that its process is gone.
        QVERIFY(!session->isAlive());
    }

    void aToolThatDoesNotAnswerAsExifToolIsBroken_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("said");
        // With exec, sleep takes over the shell's own process, so stopping the tool leaves no
        // child behind. The 0.5 s in the message is the 500 ms the test gives the session.
        QTest::newRow("silent") << QByteArray("exec sleep 600\n") << "it did not tell its version within 0.5 s";
        // This tool waits for the first line it is sent and then answers completely, marker
        // included. It is refused for its words: a version followed by a warning is not a plain
        // version.
        QTest::newRow("version with a warning")
            << QByteArray("read line; echo '13.59 [Warning: Library version is 12.57]'; echo '{ready0}'; exec sleep 600\n")
            << "13.59 [Warning: Library version is 12.57]";
    }

    void aToolThatDoesNotAnswerAsExifToolIsBroken()
    {
        // Such a tool never reads a file: no file waits on it, each is failed at once.
        QFETCH(QByteArray, script);
        QFETCH(QString, said);
        const QString tool = m_files->filePath(QStringLiteral("tool"));
        QFile file(tool);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + script);
        // Closing writes out what is buffered, and Linux refuses to run a file that is still open
        // for writing.
        file.close();
        // The owner needs to read as well as to run it, because the shell named in the first line
        // opens the script itself.
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        ToolSession session(tool, {}, m_files->path(), 500);
        QString broken;
        QObject::connect(&session, &ToolSession::toolBroken, [&](const QString& description) { broken = description; });
        // Starting succeeds even with a broken tool; that it is broken shows only in its first
        // answer, or the lack of one, and is told by the toolBroken signal.
        QVERIFY(session.start());
        session.submit({ 1, testData(QStringLiteral("lens.jpg")) });
        QVERIFY(QTest::qWaitFor([&] { return !broken.isEmpty(); }, 60000));
        QVERIFY2(broken.contains(said), qPrintable(broken));
        QVERIFY(!session.isAlive());
    }

    // One process reads a JPEG, an MP3 and a PNG in a row, and each report must match, line for
    // line, the one from a process started for that file alone. Anything carried over from one
    // file to the next would show as a difference.
    void sessionReportEqualsAOneOffRun()
    {
        ToolDeployment deployment;
        deployment.deploy();
        const auto session = sessionOf(deployment);
        Listener listener(*session);
        QVERIFY(session->start());
        const QStringList files { testData(QStringLiteral("lens.jpg")), QStringLiteral(CORVANE_SOURCE_DIR "/assets/Samples/Test Tone.mp3"),
            QStringLiteral(CORVANE_SOURCE_DIR "/assets/Samples/Gradient.png") };
        for (int i = 0; i < files.size(); ++i)
            session->submit({ i + 1, files[i] });
        QVERIFY(listener.waitFor(3));
        ToolRunner runner;
        for (int i = 0; i < files.size(); ++i) {
            const FileReport oneOff = runToolOnFile(runner, deployment, files[i], nullptr, 1);
            QCOMPARE(splitLocalLines(listener.done[i].report), oneOff.lines);
        }
        session->finish();
    }

    void filesInOneCommandGetTheirOwnReports()
    {
        // Several files in one command: each report is the one the file gets alone, a
        // missing file gets none, and the tool's closing count belongs to no file.
        ToolDeployment deployment;
        deployment.deploy();
        // With several files in a command, ExifTool puts a line of equals signs and the file name
        // before each report. A file whose own name begins that way tests that reports are divided
        // at the real headers only.
        const QString header = m_files->filePath(QStringLiteral("======== header.jpg"));
        QVERIFY(QFile::copy(testData(QStringLiteral("lens.jpg")), header));
        const QStringList files { testData(QStringLiteral("lens.jpg")), m_files->filePath(QStringLiteral("missing.jpg")),
            header, QStringLiteral(CORVANE_SOURCE_DIR "/assets/Samples/Test Tone.mp3"), testData(QStringLiteral("nolens.jpg")) };
        const auto session = sessionOf(deployment);
        Listener listener(*session);
        QVERIFY(session->start());
        session->submit(QList<ToolSession::Command> { { 1, files[0] }, { 2, files[1] }, { 3, files[2] } });
        session->submit(QList<ToolSession::Command> { { 4, files[3] }, { 5, files[4] } });
        // pending() counts files and not commands: 3 in the first and 2 in the second make 5.
        QCOMPARE(session->pending(), 5);
        QVERIFY(listener.waitFor(5));
        QCOMPARE(session->pending(), 0);
        ToolRunner runner;
        // Besides the access time, blank lines are dropped, since only the lines with content have
        // to agree.
        const auto comparable = [](QStringList lines) {
            lines.removeIf([](const QString& line) { return line.startsWith(QStringLiteral("File Access")) || line.isEmpty(); });
            return lines;
        };
        for (int i = 0; i < files.size(); ++i) {
            QCOMPARE(listener.done[i].id, i + 1);
            const FileReport alone = runToolOnFile(runner, deployment, files[i], nullptr, 1);
            // The missing file still takes its turn: it is answered under number 2 with an empty
            // report and its own complaint, so files 3 to 5 are not shifted by one.
            if (i == 1) {
                QCOMPARE(listener.done[i].report, QByteArray());
                QVERIFY(listener.done[i].errors.contains("File not found"));
                continue;
            }
            QCOMPARE(comparable(splitLocalLines(listener.done[i].report)), comparable(alone.lines));
            // The closing count is printed after the last file of a command, where it could easily
            // be taken for the end of that file's report.
            QVERIFY(!listener.done[i].report.contains("image files read"));
        }
        session->finish();
    }

    void aFileThatHangsInACommandKeepsTheOthers()
    {
        // The files before it are answered as soon as the tool shows them whole; then no
        // file is blamed, for the tool's output is held back: the rest go back.
        qputenv("FAKE_TOOL_HANG", "bad-file");
        ToolSession session(QStringLiteral(FAKE_TOOL), {}, m_files->path());
        // 600 ms leaves time to see the first two answers arrive, and nothing handed back, before
        // the limit strikes.
        session.setTimeLimit(600);
        Listener listener(session);
        QVERIFY(session.start());
        // The file that hangs is third of four, and a further command waits behind it. That gives
        // one case of each kind: files before it, the file itself, one after it in the same
        // command, and one in the next.
        session.submit(QList<ToolSession::Command> { { 1, QStringLiteral("/data/good-1") }, { 2, QStringLiteral("/data/good-2") },
            { 3, QStringLiteral("/data/bad-file") }, { 4, QStringLiteral("/data/good-3") } });
        session.submit({ 5, QStringLiteral("/data/good-4") });
        // A report is known to be whole once the tool goes on to the next file, so files 1 and 2
        // can be answered although their command never ends.
        QVERIFY(QTest::qWaitFor([&] { return listener.done.size() == 2; }, 60000));
        QVERIFY(listener.handedBack.isEmpty()); // not before the limit
        QVERIFY(QTest::qWaitFor([&] { return !listener.handedBack.isEmpty(); }, 60000));
        QCOMPARE(listener.done[0].report, QByteArray("Fake Tool Version Number        : 1\nFile                            : /data/good-1\n"));
        QCOMPARE(listener.done[1].id, 2);
        QCOMPARE(listener.failedId, 0);
        // File 3 goes back together with 4 and 5, and failedId stays 0. Whoever receives them has
        // to submit them again in smaller commands to learn which one hangs.
        QCOMPARE(listener.handedBack, (QList<int> { 3, 4, 5 }));
        // Nothing stays behind in the session: every file is either answered or handed back.
        QCOMPARE(session.pending(), 0);
    }

    void thePoolFindsTheFileThatHangs()
    {
        // Read again one to a command, the file that hangs fails alone; every other file
        // of its command is read.
        qputenv("FAKE_TOOL_HANG", "bad-file");
        ToolDeployment deployment(QStringLiteral(FAKE_TOOL));
        deployment.deploy();
        // A single session with a limit of 700 ms, so the good files share it with the one that
        // hangs and must come through its being stopped.
        ReportPool pool(deployment, 1, 700);
        const QStringList paths { "/data/good-1", "/data/bad-file", "/data/good-2", "/data/good-3" };
        for (int i = 1; i <= paths.size(); ++i) {
            // Entries are numbered from 1 while the list starts at 0, hence k - 1. value() gives
            // an empty path for a number outside the list, where an index would fail.
            pool.prefetch(i, int(paths.size()), [&](int k) { return paths.value(k - 1); });
            const FileReport report = pool.take(i, paths[i - 1], nullptr, int(paths.size()));
            // Only entry 2 may fail, and with the time limit as its reason. A failed file has no
            // report, so present is false and there are no lines to look at.
            if (i == 2) {
                QVERIFY2(report.failure.contains(QStringLiteral("took longer than")), qPrintable(report.failure));
                QVERIFY(!report.present);
                continue;
            }
            QVERIFY2(report.failure.isEmpty(), qPrintable(report.failure));
            QVERIFY(report.present);
            QCOMPARE(report.lines.value(1), QStringLiteral("File                            : ") + paths[i - 1]);
        }
        pool.finish();
    }

    void timeLimitAndDeathHandBackTheRest_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("description");
        QTest::newRow("hangs") << "FAKE_TOOL_HANG" << "took longer than";
        QTest::newRow("crashes") << "FAKE_TOOL_CRASH" << "ExifTool stopped while reading";
    }

    // Here each file is a command of its own, so the session knows which one was being read when
    // the tool hung or died. File 1 is answered, file 2 is blamed by name, and 3 and 4, which the
    // tool had not begun, are handed back without blame.
    void timeLimitAndDeathHandBackTheRest()
    {
        QFETCH(QString, variable);
        QFETCH(QString, description);
        qputenv(variable.toLatin1(), "bad-file");
        ToolSession session(QStringLiteral(FAKE_TOOL), {}, m_files->path());
        session.setTimeLimit(300);
        Listener listener(session);
        QVERIFY(session.start());
        session.submit({ 1, QStringLiteral("/data/good-1") });
        session.submit({ 2, QStringLiteral("/data/bad-file") });
        session.submit({ 3, QStringLiteral("/data/good-2") });
        session.submit({ 4, QStringLiteral("/data/good-3") });
        // Two answers are one report and one failure.
        QVERIFY(listener.waitFor(2, 10000));
        QCOMPARE(listener.done.size(), 1);
        // What the tool wrote to standard error for the first file comes with that file's answer
        // and is not lost when the tool stops at the next.
        QVERIFY(listener.done[0].errors.contains("warning from the fake tool: /data/good-1"));
        QCOMPARE(listener.failedId, 2);
        QVERIFY2(listener.failure.contains(description), qPrintable(listener.failure));
        QVERIFY(listener.failure.contains(QStringLiteral("/data/bad-file")));
        QCOMPARE(listener.handedBack, (QList<int> { 3, 4 }));
        // The failure may be told before the process has ended, so its end is waited for rather
        // than checked at once.
        QVERIFY(QTest::qWaitFor([&] { return !session.isAlive(); }, 60000));
    }

    void killedSessionFailsItsCommand()
    {
        qputenv("FAKE_TOOL_HANG", "slow");
        ToolSession session(QStringLiteral(FAKE_TOOL), {}, m_files->path());
        // The limit is set to zero because the failure has to come from kill() here, not from a
        // time limit.
        session.setTimeLimit(0);
        Listener listener(session);
        QVERIFY(session.start());
        session.submit({ 1, QStringLiteral("/data/first") });
        session.submit({ 2, QStringLiteral("/data/slow") });
        session.submit({ 3, QStringLiteral("/data/next") });
        // Killed once the first file is answered: while it reads the second.
        QVERIFY(listener.waitFor(1, 30000));
        session.kill();
        QVERIFY(listener.waitFor(2, 60000));
        // kill() leads to the same signal as a hang or a crash: the file being read fails, the one
        // behind it is handed back.
        QCOMPARE(listener.failedId, 2);
        QCOMPARE(listener.handedBack, QList<int> { 3 });
    }

    void poolKeepsListOrderAndFallsBack()
    {
        // Twelve files read by four sessions, two of them with names the batch
        // protocol cannot carry, and a folder.
        QStringList paths;
        // Even positions hold a copy of lens.jpg and odd ones of nolens.jpg, so a report given to
        // a neighbouring entry is noticed by its content as well as by its name.
        for (int i = 0; i < 12; ++i) {
            QString name = QStringLiteral("file%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
            if (i == 4)
                name = QStringLiteral("line\nbreak.jpg");
            if (i == 9)
                name = QStringLiteral("carriage\rreturn.jpg");
            const QString path = m_files->filePath(name);
            QVERIFY(QFile::copy(testData(i % 2 ? QStringLiteral("nolens.jpg") : QStringLiteral("lens.jpg")), path));
            paths << path;
        }
        QDir().mkpath(m_files->filePath(QStringLiteral("folder")));
        paths << m_files->filePath(QStringLiteral("folder"));
        QVERIFY(!ReportPool::sessionCanCarry(paths[4]));
        QVERIFY(!ReportPool::sessionCanCarry(paths[9]));
        QVERIFY(ReportPool::sessionCanCarry(paths[0]));

        ToolDeployment deployment;
        deployment.deploy();
        // Four sessions may finish in a different order from the list. take() is asked for entry
        // 1, 2, 3 and so on, and has to give each one its own report.
        ReportPool pool(deployment, 4, 60000);
        for (int i = 1; i <= paths.size(); ++i) {
            pool.prefetch(i, int(paths.size()), [&](int k) { return paths.value(k - 1); });
            const FileReport report = pool.take(i, paths[i - 1], nullptr, int(paths.size()));
            // This holds for the folder too: not being read is no failure of the tool. The reason
            // is in unread instead.
            QVERIFY(report.failure.isEmpty());
            if (i == paths.size()) {
                // A folder is never given to the tool, which would read all its files.
                QVERIFY(!report.present);
                QCOMPARE(report.unread, QStringLiteral("it is a folder"));
                break;
            }
            QVERIFY(report.present);
            // Line breaks print as "." in the tool's File Name line.
            QString expected = QFileInfo(paths[i - 1]).fileName();
            expected.replace(u'\n', u'.').replace(u'\r', u'.');
            QCOMPARE(fileNameLine(report.lines), expected);
            // Entry i was made from position i - 1, so the same even and odd rule tells which
            // reports must name a lens. It covers the two files no session can carry, which have
            // to be read another way.
            QCOMPARE(report.lines.join(u'\n').contains(QStringLiteral("Lens Model")), (i - 1) % 2 == 0);
        }
        pool.finish();
    }

    void changedEntryIsReadAgain()
    {
        ToolDeployment deployment;
        deployment.deploy();
        ReportPool pool(deployment, 2, 60000);
        const QString lens = testData(QStringLiteral("lens.jpg"));
        const QString noLens = testData(QStringLiteral("nolens.jpg"));
        // The look-up gives lens.jpg for entry 2 as well, so that is what the pool reads ahead for
        // it.
        pool.prefetch(1, 2, [&](int k) { return k == 1 ? lens : lens; });
        // Entry 2 was changed in the list after it was read ahead.
        pool.take(1, lens, nullptr, 2);
        // take() is given the path that counts now. The report read ahead belongs to another path,
        // so it must be dropped and nolens.jpg read, or the entry would show the wrong file.
        const FileReport second = pool.take(2, noLens, nullptr, 2);
        QCOMPARE(fileNameLine(second.lines), QStringLiteral("nolens.jpg"));
        pool.finish();
    }

    void whichPathTheInstalledExifToolGets()
    {
        // With code not checked, every run loads every module and compiles nothing: right,
        // but slower. An ExifTool of another release shows here, to be checked with
        // tools/check-composite-order.py and listed; it is no fault of the program.
        const QString described = describeExifTool();
        // Logged in every run, so the path in use can be seen even when the test passes.
        qInfo("%s", qPrintable(described));
        // Either path is accepted; the test fails only if the description names neither.
        QVERIFY2(described.contains(QStringLiteral("fast path")) || described.contains(QStringLiteral("plain path")),
            qPrintable(described));
    }

    void userConfigurationsAsExifToolHasThem_data()
    {
        QTest::addColumn<QByteArray>("configuration");
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("saysSomething"); // on loading it
        // Each tag is a kind of conversion that could go wrong if handled differently: a string, a
        // code reference, one that dies, one that warns, and a Composite tag that uses a missing
        // value. The code of MyBrace does not compile alone, yet put between the braces of a sub
        // it would: sub { "x$val" }; { 1 } is valid Perl.
        const QByteArray tags = R"perl(
%Image::ExifTool::UserDefined = (
    'Image::ExifTool::XMP::xmp' => {
        MyString => { PrintConv => '"<$val>"' },
        MyCode => { PrintConv => sub { my $val = shift; "[$val]" } },
        MyBrace => { PrintConv => '"x$val" }; { 1' },
        MyDies => { ValueConv => 'die "boom
"' },
        MyWarns => { ValueConv => 'warn "careful
"; $val' },
    },
);
$Image::ExifTool::UserDefined{'Image::ExifTool::Composite'} = {
    MyUndefined => { Require => { 0 => 'XMP:MyString' }, Desire => { 1 => 'XMP:MyNothing' }, ValueConv => '$val[1] + 1' },
};
1;
)perl";
        // The same configuration is tried in each place ExifTool looks, and loading it says
        // nothing. The rows after these break or speak while being loaded, so a message is
        // expected.
        for (const QString& place : { QStringLiteral("EXIFTOOL_HOME"), QStringLiteral("HOME"), QStringLiteral("tool folder") })
            QTest::newRow(qPrintable(QStringLiteral("conversions, in ") + place)) << tags << place << false;
        QTest::newRow("a syntax error") << QByteArray("%Image::ExifTool::UserDefined = ( 'x' => { );\n1;\n")
                                        << QStringLiteral("EXIFTOOL_HOME") << true;
        QTest::newRow("one that dies") << QByteArray("die \"not today\\n\";\n") << QStringLiteral("HOME") << true;
        QTest::newRow("one that warns") << QByteArray("warn \"loading\\n\";\n1;\n") << QStringLiteral("HOME") << true;
    }

    void userConfigurationsAsExifToolHasThem()
    {
        // A user's configuration, wherever ExifTool looks for it, gives a run the lines,
        // the words on standard error and the message ExifTool gives with it: a string it
        // would not compile stays a string, a warning names what ExifTool names.
        QFETCH(QByteArray, configuration);
        QFETCH(QString, place);
        QFETCH(bool, saysSomething);
        QTemporaryDir home;
        QTemporaryDir toolFolder;
        QString folder = home.path();
        QString tool = installedExifTool();
        // The tool is copied so that a configuration can lie beside it without touching the
        // installed one.
        if (place == u"tool folder") {
            tool = toolFolder.filePath(QStringLiteral("exiftool"));
            QVERIFY(QFile::copy(installedExifTool(), tool));
            QVERIFY(QFile::setPermissions(tool, QFile::permissions(tool) | QFileDevice::ExeOwner));
            // (an ExifTool that brings its own library keeps it beside the copy)
            const QString library = QFileInfo(installedExifTool()).canonicalPath() + QStringLiteral("/lib");
            // The copy looks for its library beside itself. Without the link, an ExifTool that is
            // not installed into Perl's own folders would not start from here.
            if (QFileInfo(library).isDir())
                QVERIFY(QFile::link(library, toolFolder.filePath(QStringLiteral("lib"))));
            folder = toolFolder.path();
        }
        writeFile(folder + QStringLiteral("/.ExifTool_config"), configuration);
        const QString file = home.filePath(QStringLiteral("mine.xmp"));
        writeFile(file, R"(<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>
 <rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/'>
  <xmp:MyString>s</xmp:MyString><xmp:MyCode>c</xmp:MyCode><xmp:MyBrace>b</xmp:MyBrace>
  <xmp:MyDies>d</xmp:MyDies><xmp:MyWarns>w</xmp:MyWarns>
 </rdf:Description></rdf:RDF></x:xmpmeta>
)");
        const QByteArray savedHome = qgetenv("HOME");
        // Restores the environment however the function is left, a failed check included.
        // cleanup() does not know these variables.
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", savedHome);
            qunsetenv("EXIFTOOL_HOME");
            qunsetenv("CORVANE_EXIFTOOL");
        });
        qunsetenv("EXIFTOOL_HOME");
        // In the row for the tool folder this home holds no configuration, so the one beside the
        // tool is the only one to be found.
        qputenv("HOME", QFile::encodeName(home.path()));
        if (place == u"EXIFTOOL_HOME") {
            qputenv("EXIFTOOL_HOME", QFile::encodeName(home.path()));
            qputenv("HOME", QFile::encodeName(toolFolder.path())); // holds none
        }
        // Names the tool for this row, and therefore has to be set before deploy().
        qputenv("CORVANE_EXIFTOOL", QFile::encodeName(tool));
        // (the eval numbers in Perl's words differ from run to run)
        const auto comparable = [](const QByteArray& report) {
            QStringList lines = splitLocalLines(report);
            // The lines about the file itself, such as its times, are left out on both sides; the
            // tags and the words on standard error are what is compared.
            lines.removeIf([](const QString& line) { return line.isEmpty() || line.startsWith(QStringLiteral("File ")); });
            return lines.replaceInStrings(QRegularExpression(QStringLiteral("\\(eval \\d+\\)")), QStringLiteral("(eval)"));
        };
        // The reference is the same tool, started plainly on the same file. It inherits the
        // variables set above, so it finds the same configuration as the session does.
        QProcess plain;
        plain.start(tool, { file });
        QVERIFY(plain.waitForFinished(60000));
        const QStringList reference = comparable(plain.readAllStandardOutput());
        const QStringList referenceErrors = comparable(plain.readAllStandardError());

        ToolDeployment deployment;
        deployment.deploy();
        const auto session = sessionOf(deployment);
        Listener listener(*session);
        QVERIFY(session->start());
        session->submit({ 1, file });
        QVERIFY(listener.waitFor(1));
        session->finish();
        QCOMPARE(listener.done.size(), 1);
        QStringList lines = comparable(listener.done[0].report);
        // The version line is taken out of both lists, so only what the configuration and the file
        // bring about is compared.
        lines.removeIf([](const QString& line) { return line.startsWith(QStringLiteral("ExifTool Version")); });
        QStringList expected = reference;
        expected.removeIf([](const QString& line) { return line.startsWith(QStringLiteral("ExifTool Version")); });
        QCOMPARE(lines, expected);
        // Warnings and errors are compared in full and in order, apart from the eval numbers, so a
        // conversion run in another way may not change what Perl says about it.
        QCOMPARE(comparable(listener.done[0].errors), referenceErrors);
        // What ExifTool says on loading it is the run's word too.
        QCOMPARE(!deployment.configurationMessage().isEmpty(), saysSomething);
    }

    // The rows differ only in what the cache folder and the user's folder hold when the run
    // begins. The expected reports are the same for all of them.
    void oneOrderWhateverWasReadBefore_data()
    {
        QTest::addColumn<QString>("outlineState");
        QTest::newRow("first run, no outline yet") << "none";
        QTest::newRow("outline from an earlier run") << "earlier";
        QTest::newRow("outline of another ExifTool") << "foreign";
        QTest::newRow("outline others may write to") << "shared";
        QTest::newRow("user configuration") << "user";
        QTest::newRow("outline cut short") << "cut";
        QTest::newRow("cache folder of another user") << "others";
    }

    void oneOrderWhateverWasReadBefore()
    {
        // Every report has the lines, in the order, it has when ExifTool has loaded every
        // module that adds Composite tags: whether the tool stands in for those modules
        // with the outline kept in the cache folder or loads them, and whatever files the
        // session read before.
        QFETCH(QString, outlineState);
        const QString cache = m_files->filePath(QStringLiteral("cache"));
        const QString outline = cache + QStringLiteral("/corvane/exiftool-composites");
        // Moves the cache into the test's folder: the user's own is left alone, and the row "none"
        // really starts without an outline.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
        // Keeps the user's own configuration out of the test. The row "user" puts one into this
        // folder later.
        qputenv("EXIFTOOL_HOME", QFile::encodeName(m_files->path()));
        const auto cleanEnvironment = qScopeGuard([] {
            qunsetenv("XDG_CACHE_HOME");
            qunsetenv("EXIFTOOL_HOME");
        });
        const QStringList files { testData(QStringLiteral("standins.xmp")), testData(QStringLiteral("lens.jpg")),
            testData(QStringLiteral("nolens.jpg")), QStringLiteral(CORVANE_SOURCE_DIR "/assets/Samples/Test Tone.mp3"),
            QStringLiteral(CORVANE_SOURCE_DIR "/assets/Samples/Gradient.png") };

        // The reference: ExifTool alone, every such module loaded before the file.
        const QString everyModule = QStringLiteral(CORVANE_SOURCE_DIR "/tools/every-module.config");
        // Static, so the slow reference runs happen once and serve every row. That is sound
        // because they name their configuration outright and do not depend on the state a row
        // prepares.
        static QMap<QString, QStringList> reference;
        for (const QString& file : files) {
            if (!reference.contains(file))
                reference.insert(file, comparableLines(runProgram(installedExifTool(), { QStringLiteral("-config"), everyModule, file })));
        }
        // Without the modules, ExifTool leaves out lines the reference has.
        QVERIFY(reference[files[0]].contains(QStringLiteral("Shooting Mode                   : 1")));
        // Shows that the comparison means something: if plain ExifTool gave this line too, the
        // test would pass even when the modules were left out.
        QVERIFY(!runProgram(installedExifTool(), { files[0] }).contains("Shooting Mode"));

        if (outlineState == QLatin1String("others")) {
            // Made first by someone else, open to all: never read from nor written to.
            QVERIFY(QDir().mkpath(QFileInfo(outline).path()));
            // mkpath() is subject to the umask, so the open permissions have to be set explicitly.
            QVERIFY(::chmod(QFile::encodeName(QFileInfo(outline).path()).constData(), 0777) == 0);
            // Only root can give a folder to another user. For anyone else the folder stays their
            // own, and being writable by all must be reason enough to refuse it.
            if (::geteuid() == 0)
                QVERIFY(::chown(QFile::encodeName(QFileInfo(outline).path()).constData(), 65534, 65534) == 0);
        } else if (outlineState != QLatin1String("none")) {
            // The other states begin with a genuine outline, left by a session that had to load
            // the modules; what follows then spoils it or adds to it.
            readInOneSession({ files[0] });
        }
        if (outlineState == QLatin1String("foreign")) {
            // Stand-ins that would build a tag from any file name.
            QByteArray text = readAll(outline);
            // The extra digit makes the fingerprint that of another ExifTool. Were the outline
            // used all the same, the tag added next would turn up in the reports, since every file
            // has a name.
            text.replace("\nfingerprint\t", "\nfingerprint\t1");
            text.append("tag\tExif\tExif-Bogus\tFileName\t0=FileName\t\t\t\n");
            writeFile(outline, text);
        } else if (outlineState == QLatin1String("shared")) {
            QFile::setPermissions(outline, QFile::permissions(outline) | QFileDevice::WriteGroup | QFileDevice::WriteOther);
        } else if (outlineState == QLatin1String("cut")) {
            // As a full disk or a crash leaves it.
            const QByteArray text = readAll(outline);
            // Half the text lacks the closing line, which is how an incomplete outline can be
            // recognised.
            writeFile(outline, text.left(text.size() / 2));
        } else if (outlineState == QLatin1String("user")) {
            // This configuration defines nothing, so the reports must not change; only the fact
            // that there is one differs from the other rows.
            writeFile(m_files->filePath(QStringLiteral(".ExifTool_config")), "1;\n");
        }

        QStringList reversed(files.crbegin(), files.crend());
        // Reading the list backwards changes what each file finds already loaded. The second round
        // also starts with whatever the first left in the cache, so both building and using an
        // outline are covered.
        for (const QStringList& order : { files, reversed }) {
            const QList<QByteArray> reports = readInOneSession(order);
            for (int i = 0; i < order.size(); ++i)
                QCOMPARE(comparableLines(reports[i]), reference[order[i]]);
        }
        // The folder that others can write to must still be without an outline after two runs, and
        // there is no outline to look at below.
        if (outlineState == QLatin1String("others")) {
            QVERIFY(!QFileInfo::exists(outline));
            return;
        }
        // A run that had to load the modules leaves a whole outline of them for the next.
        QVERIFY(QFileInfo(outline).isFile());
        // In the row "foreign" the outline must have been replaced, not merely passed over.
        QVERIFY(!readAll(outline).contains("Bogus"));
        // The closing line is written last, so finding it at the end shows the outline is
        // complete, also where it had been cut short.
        QVERIFY(readAll(outline).endsWith("\nend of outline\n"));
    }

    void conversionsGiveWhatExifToolGives()
    {
        // The session compiles each conversion once instead of at every value; every
        // value stays what ExifTool alone makes of it, whatever the code does: change the
        // values a Composite tag is built from (which the conversion after it sees), look
        // at their raw values when the tag is found, die, warn, reach for ExifTool's own
        // variables, or convert a list item by item.
        const QByteArray configuration = R"perl(
%Image::ExifTool::UserDefined = (
    'Image::ExifTool::XMP::xmp' => {
        CvPlus => { PrintConv => '$val + 1' },
        CvDies => { ValueConv => 'die "boom\n"' },
        CvLines => { ValueConv => "my \$y = \$val;\n\$y .= 'x';\nwarn 'careful';\n\$y" },
        CvList => { List => 'Bag', PrintConv => '"<$val>"' },
        CvRaw => { RawConv => '$val =~ /drop/ ? undef : "raw $val"' },
        CvSelf => { PrintConv => '$self->Options("PrintConv") ? "on $val" : $val' },
        CvShift => { PrintConv => 'my $s = shift; ref $s' },
        CvTag => { PrintConv => '"$tag=$val"' },
    },
);
$Image::ExifTool::UserDefined{'Image::ExifTool::Composite'} = {
    CvBoth => { Require => { 0 => 'XMP:CvPlus', 1 => 'XMP:CvLines' },
                ValueConv => '$val[1] .= "!"; "$val $val[0]"', PrintConv => '"$val / $val[1]"' },
    CvSources => { Require => { 0 => 'XMP:CvPlus', 1 => 'XMP:CvList' }, PrintConv => '"[" . scalar(@val) . "] $val"' },
    CvPrinted => { Require => { 0 => 'XMP:CvPlus' }, ValueConv => '"$prt[0]"' },
    CvFound => { Require => { 0 => 'XMP:CvPlus', 1 => 'XMP:CvRaw' }, RawConv => '$val[0] eq "abc" ? $val : undef',
                 ValueConv => '"$val[0] $val[1]"' },
    CvNotFound => { Require => { 0 => 'XMP:CvPlus' }, RawConv => '$val[0] eq "abc" ? undef : $val', ValueConv => '1' },
};
1;
)perl";
        // The values are chosen for the code above: CvList has two items to be converted one by
        // one, and CvRaw holds "keep", which its RawConv turns into "raw keep"; a value with
        // "drop" in it would remove the tag.
        const QByteArray xmp = R"(<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>
 <rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/'>
  <xmp:CvPlus>abc</xmp:CvPlus><xmp:CvDies>1</xmp:CvDies><xmp:CvLines>m</xmp:CvLines>
  <xmp:CvList><rdf:Bag><rdf:li>one</rdf:li><rdf:li>two</rdf:li></rdf:Bag></xmp:CvList>
  <xmp:CvRaw>keep</xmp:CvRaw><xmp:CvSelf>s</xmp:CvSelf><xmp:CvShift>t</xmp:CvShift><xmp:CvTag>u</xmp:CvTag>
 </rdf:Description></rdf:RDF></x:xmpmeta>
)";
        const QString home = m_files->filePath(QStringLiteral("conversions"));
        QVERIFY(QDir().mkpath(home));
        writeFile(home + QStringLiteral("/.ExifTool_config"), configuration);
        const QString file = home + QStringLiteral("/conversions.xmp");
        writeFile(file, xmp);
        // Tags such as CvPlus are printed as "Cv Plus", so this prefix picks out the test's own
        // tags and leaves out everything else in the report.
        const auto ownLines = [](const QByteArray& report) {
            QStringList lines = comparableLines(report);
            lines.removeIf([](const QString& line) { return !line.startsWith(QStringLiteral("Cv ")); });
            return lines;
        };
        const QStringList reference = ownLines(
            runProgram(installedExifTool(), { QStringLiteral("-config"), home + QStringLiteral("/.ExifTool_config"), file }));
        // An empty reference would equal an empty report. The minimum makes sure the configuration
        // was loaded and its tags were found.
        QVERIFY2(reference.size() >= 10, qPrintable(reference.join(u'\n')));
        // CvLines turns "m" into "mx". The ValueConv of CvBoth adds "!" to it and returns "abc
        // abc"; the PrintConv then sees the changed "mx!" and joins the two. Working on a copy of
        // the values would give "mx" instead.
        QVERIFY(reference.contains(QStringLiteral("Cv Both                         : abc abc / mx!")));
        // The RawConv of CvFound keeps the tag only if it already sees "abc" as its first value,
        // and the ValueConv then uses the converted "raw keep".
        QVERIFY(reference.contains(QStringLiteral("Cv Found                        : abc raw keep")));

        // The session gets the configuration through the environment, whereas the reference run
        // was given it as an argument; both read the same file.
        qputenv("EXIFTOOL_HOME", QFile::encodeName(home));
        // cleanup() does not unset this variable, so the guard does it on every way out.
        const auto cleanEnvironment = qScopeGuard([] { qunsetenv("EXIFTOOL_HOME"); });
        // (twice in one session: the second time the conversions are compiled already)
        const QList<QByteArray> reports = readInOneSession({ file, file });
        // Checked before the reports are indexed, as a session that did not start gives an empty
        // list.
        QCOMPARE(reports.size(), 2);
        QCOMPARE(ownLines(reports[0]), reference);
        QCOMPARE(ownLines(reports[1]), reference);
    }

private:
    // Started in init() and checked in cleanup(), so whatever a test leaves behind is charged to
    // that test and not to a later one.
    PrivateTemp m_temp;
    std::unique_ptr<QTemporaryDir> m_files;
};

// Sessions answer through signals, and QTest::qWaitFor() needs the event loop of an application
// object to deliver them. A core application is enough for that.
QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
