// corvane-extract run as a user runs it: a separate process, started in some folder,
// with relative paths, odd names, a tool that cannot run, signals and a second run.
#include "support/testfiles.h"
#include "support/privatetemp.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The longest line a share may hold: 20 times the 16 MiB of a file's report, and 1 MiB.
constexpr qint64 kMaxShareLine = 20 * (qint64(16) << 20) + (1 << 20);

// A file read by its bytes: Qt would turn a name byte that is not UTF-8 into U+FFFD.
QByteArray rawFile(const QByteArray& path)
{
    // A file that cannot be opened gives an empty array, so a contains() check on its text fails
    // instead of passing by accident.
    QByteArray bytes;
    if (FILE* handle = std::fopen(path.constData(), "rb")) {
        char buffer[65536];
        size_t n;
        // fread gives 0 at the end of the file and on an error alike; the bytes read until then
        // are kept.
        while ((n = std::fread(buffer, 1, sizeof buffer, handle)) > 0)
            bytes.append(buffer, qsizetype(n));
        std::fclose(handle);
    }
    return bytes;
}

// What one finished run left behind. The code stays -1 when the process did not start, did not end
// in time or died of a signal; no test expects -1, so each of these fails the comparison of the
// code.
struct Result {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// The pids of the direct children of a process.
QList<qint64> childrenOf(qint64 pid)
{
    // Linux lists children by the thread that started them, so the lists of all the threads are
    // joined. A process that is gone has no task folder and gives an empty list.
    QList<qint64> children;
    QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The numbers are separated by spaces with one after the last, which leaves an empty part
        // to skip: "71 72 " splits into "71", "72" and "".
        for (const QByteArray& child : readAll(tasks.filePath(task + QStringLiteral("/children"))).split(' ')) {
            if (!child.trimmed().isEmpty())
                children.append(child.trimmed().toLongLong());
        }
    }
    return children;
}

bool processGone(qint64 pid)
{
    // A zombie has ended too; it only waits for its parent.
    const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    // readAll() answers "<missing>" for a file that is not there, which means the process has
    // ended and been collected. In the stat line the state letter follows the command's name in
    // parentheses, as in "71 (perl) Z 1"; the parenthesis in the search keeps a Z inside the name
    // from counting.
    return stat == "<missing>" || stat.contains(") Z ");
}

} // namespace

// Each row of each test gets fresh work, output and temporary folders from init(), starts the real
// program through extract() or run(), and is judged by exit code, both output streams and the
// files on disk. cleanup() then checks that the temporary folder is empty, so a test that kills a
// run has to clear it itself. Several tests need Linux and its /proc, an installed ExifTool,
// Python 3, or root rights for mounting; those that mount are skipped without the rights.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    // Runs before every data row, not once per test. Replacing the two QTemporaryDir objects
    // deletes the folders of the row before, so nothing but m_shares may be expected to last from
    // one row to the next.
    void init()
    {
        m_temp.start(false);
        m_work = std::make_unique<QTemporaryDir>();
        m_out = std::make_unique<QTemporaryDir>();
        m_env = QProcessEnvironment::systemEnvironment();
        // Points the runs at a folder that belongs to the test alone, so that cleanup() can tell
        // what they leave behind.
        m_env.insert(QStringLiteral("TEMP"), m_temp.path());
        // A tool chosen in the environment of whoever runs the tests would otherwise be used in
        // place of the installed one. Tests that need another tool set the variable again after
        // this.
        m_env.remove(QStringLiteral("CORVANE_EXIFTOOL"));
    }

    // Holds for failed and successful runs alike: whatever way a run ends, its private folder must
    // be gone. Only a run ended by SIGKILL is excused, and the tests doing that empty the folder
    // before they return.
    void cleanup()
    {
        QVERIFY2(m_temp.isEmpty(),
            "something was left in the temporary folder");
    }

    // The same file is reached in different ways from the folder the process starts in. The tool
    // may be run from another folder, so a path must be settled against the user's folder before
    // it is handed on.
    void relativePathsReadTheNamedFile_data()
    {
        QTest::addColumn<QString>("current");   // below the work folder
        QTest::addColumn<QStringList>("paths"); // as typed
        QTest::addColumn<QString>("read");      // the file whose metadata must be written
        QTest::newRow("bare name") << "data" << QStringList { "lens.jpg" } << "data/lens.jpg";
        QTest::newRow("dot slash") << "data" << QStringList { "./lens.jpg" } << "data/lens.jpg";
        // A folder in place of a file: in this row data holds lens.jpg alone, so that is what the
        // walk must find.
        QTest::newRow("dot folder") << "data" << QStringList { "." } << "data/lens.jpg";
        QTest::newRow("parent folder") << "data" << QStringList { "../data" } << "data/lens.jpg";
        QTest::newRow("sibling file") << "data" << QStringList { "../other/p.jpg" } << "other/p.jpg";
        // After "--" nothing is an option for the program; the name must not become one for
        // ExifTool either, although it starts with a dash.
        QTest::newRow("name like an option") << "data" << QStringList { "--", "-w" } << "data/-w";
        // ExifTool has an option of this very name, which would print a list instead of reading
        // the file.
        QTest::newRow("name like a list option") << "data" << QStringList { "--", "-listf" } << "data/-listf";
    }

    void relativePathsReadTheNamedFile()
    {
        QFETCH(QString, current);
        QFETCH(QStringList, paths);
        QFETCH(QString, read);
        QDir work(m_work->path());
        work.mkpath(QStringLiteral("data"));
        work.mkpath(QStringLiteral("other"));
        QVERIFY(QFile::copy(testData(QStringLiteral("lens.jpg")), work.filePath(QStringLiteral("data/lens.jpg"))));
        QVERIFY(QFile::copy(testData(QStringLiteral("lens.jpg")), work.filePath(QStringLiteral("other/p.jpg"))));
        // Only the two rows whose file starts with a dash need this copy; in the others data keeps
        // its one file.
        if (read.contains(QStringLiteral("/-")))
            QVERIFY(QFile::copy(testData(QStringLiteral("lens.jpg")), work.filePath(read)));
        // A file planted in the private temporary folder's parent must never be read.
        QVERIFY(QFile::copy(testData(QStringLiteral("nolens.jpg")), m_temp.filePath(QStringLiteral("p.jpg"))));

        const Result r = extract(QStringList { QStringLiteral("--output"), m_out->path() } + paths, work.filePath(current));
        // Removed before the first check, because a failing check returns at once and cleanup()
        // would then report this file as left over by the run.
        QFile::remove(m_temp.filePath(QStringLiteral("p.jpg")));
        QCOMPARE(r.code, 0);
        const QByteArray text = readAll(m_out->filePath(QStringLiteral("extraction.txt")));
        // The heading shows the full, cleaned path, so "../data" and "./lens.jpg" both have to
        // give the path of data/lens.jpg. It also proves that the output starts with the file
        // meant and not with another one.
        QVERIFY2(text.startsWith("File: " + QDir::cleanPath(work.filePath(read)).toUtf8() + "\r\n"), text.left(200));
        // The planted nolens.jpg does not serve here: the lens has to come from the picture that
        // was named.
        QVERIFY(text.contains("Lens Model                      : Corvane 35mm F2\r\n"));
    }

    // Each row spoils one variable of the environment. /bin/true ends with success and prints
    // nothing, so a good exit code is not enough to pass as ExifTool. /bin/cat refuses the
    // arguments, and its own words, "invalid option", must reach the user.
    void toolThatCannotRunStopsTheRun_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("named");
        QTest::newRow("not a tool at all") << "CORVANE_EXIFTOOL" << "/bin/true" << "ExifTool could not be run";
        QTest::newRow("a program that answers otherwise") << "CORVANE_EXIFTOOL" << "/bin/cat" << "invalid option";
        QTest::newRow("no such tool") << "CORVANE_EXIFTOOL" << "/nonexistent/exiftool" << "ExifTool was not found";
        QTest::newRow("TEMP missing") << "TEMP" << "/nonexistent/temp" << "(TEMP)";
    }

    void toolThatCannotRunStopsTheRun()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QString, named);
        // Replaces the value from init(), which matters in the last row: TEMP then names a folder
        // that does not exist, while m_temp stays as it was and empty.
        m_env.insert(variable, value);
        const Result r = extract({ QStringLiteral("--output"), m_out->path(), testData(QStringLiteral("lens.jpg")) });
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(named.toUtf8()), r.err);
        QVERIFY(!r.out.contains("Done."));
        // The tool must be found wanting before anything is made in the output folder, a lock
        // included.
        QVERIFY(QDir(m_out->path()).isEmpty());
    }

    // flags and options go to mount() as they are. The words in said must all appear in the error,
    // so the first row asks both for the cause, noexec, and for the system's own message.
    void unusableTemporaryFolderIsNamed_data()
    {
        QTest::addColumn<unsigned long>("flags");
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<QByteArrayList>("said");
        QTest::newRow("noexec") << (unsigned long)MS_NOEXEC << QByteArray() << QByteArrayList { "noexec", "Permission denied" };
        // Too small for the copy of ExifTool.
        QTest::newRow("full") << 0ul << QByteArray("size=64k") << QByteArrayList { "No space left on device" };
    }

    void unusableTemporaryFolderIsNamed()
    {
        QFETCH(unsigned long, flags);
        QFETCH(QByteArray, options);
        QFETCH(QByteArrayList, said);
        // Mounts a small file system over the temporary folder of this row. The test for root
        // comes first, so without the rights mount() is not even tried; a container may still
        // refuse it to root, and the test is then skipped too.
        if (::geteuid() != 0
            || ::mount("tmpfs", QFile::encodeName(m_temp.path()).constData(), "tmpfs", flags,
                   options.isEmpty() ? nullptr : options.constData())
                != 0)
            QSKIP("mounting a file system needs root rights here");
        const Result r = extract({ QStringLiteral("--output"), m_out->path(), testData(QStringLiteral("lens.jpg")) });
        // Looked at while the file system is still mounted: once it is gone, the empty folder
        // beneath shows and the answer would always be yes. Hidden entries count as well.
        const bool leftEmpty = QDir(m_temp.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        ::umount(QFile::encodeName(m_temp.path()).constData());
        // The checks come after the unmounting, since one that fails returns at once and would
        // leave the mount in place.
        QCOMPARE(r.code, 1);
        for (const QByteArray& words : said)
            QVERIFY2(r.err.contains(words), r.err);
        QVERIFY(!r.out.contains("Done."));
        QVERIFY(leftEmpty);
    }

    // One row for each kind of writer: plain text, workbook and database. Each must keep the
    // earlier file until its own is complete.
    void fullDiskLeavesWhatWasThere_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("output");
        QTest::newRow("text") << "text" << "extraction.txt";
        QTest::newRow("workbook") << "rows" << "extraction.xls";
        QTest::newRow("database") << "sqlite" << "extraction.sqlite";
    }

    void fullDiskLeavesWhatWasThere()
    {
        QFETCH(QString, format);
        QFETCH(QString, output);
        const QByteArray folder = QFile::encodeName(m_out->path());
        // 16 KiB hold the short earlier file below but not the output for 40 pictures, so the disk
        // fills up while the results are being written.
        if (::geteuid() != 0 || ::mount("tmpfs", folder.constData(), "tmpfs", 0, "size=16k") != 0)
            QSKIP("mounting a file system needs root rights here");
        // Unmounts on every way out, a failed check included. Without it QTemporaryDir could not
        // remove the output folder when init() replaces it.
        const auto unmount = qScopeGuard([&] { ::umount(folder.constData()); });
        QFile earlier(m_out->filePath(output));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier results\r\n");
        earlier.close();
        QStringList args { QStringLiteral("--format"), format, QStringLiteral("--output"), m_out->path() };
        for (int i = 0; i < 40; ++i) {
            const QString name = QStringLiteral("copy%1.jpg").arg(i);
            QVERIFY(QFile::copy(testData(QStringLiteral("lens.jpg")), m_work->filePath(name)));
            // Bare names are enough, as extract() starts the program in the work folder when no
            // other is given.
            args << name;
        }
        const Result r = extract(args);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("The disk is full: free some space, or choose an output folder on another disk."), r.err);
        QVERIFY2(!r.out.contains("Done."), r.out);
        // No part written, no numbered names tried, the earlier output as it was.
        QCOMPARE(QDir(m_out->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList { output });
        // The list of names alone would not show an earlier file that was emptied or half
        // overwritten, so its bytes are compared too.
        QCOMPARE(readAll(m_out->filePath(output)), QByteArray("earlier results\r\n"));
    }

    void standaloneExifToolIsRunWithItsOwnLibrary_data()
    {
        QTest::addColumn<bool>("ownLibrary");
        // A copy unpacked with its own lib/, as ExifTool's own archive comes.
        QTest::newRow("with its lib") << true;
        // Without it, it answers "99.99 [Warning: Library version is ...]": not a tool
        // that can read files.
        QTest::newRow("library of another version") << false;
    }

    void standaloneExifToolIsRunWithItsOwnLibrary()
    {
        QFETCH(bool, ownLibrary);
        QTemporaryDir unpacked;
        // Copies a script or module with its quoted version changed to 99.99, and makes the copy
        // executable. Returns false when the line is not found, the write is incomplete or the
        // permissions cannot be set, so that a changed layout of the installed ExifTool fails the
        // test here.
        const auto copyWithVersion = [](const QString& from, const QString& to, const QByteArray& line) {
            QByteArray text = readAll(from);
            const qsizetype at = text.indexOf(line);
            if (at < 0)
                return false;
            // Starts one past the opening quote, to find the closing one. For "my $version =
            // '1.23'" the opening quote is at 14 and the closing one at 19, so the 20 characters
            // up to and including it are replaced.
            const qsizetype quote = text.indexOf('\'', at + line.size() + 1);
            text.replace(at, quote - at + 1, line + "'99.99'");
            QFile file(to);
            return file.open(QIODevice::WriteOnly) && file.write(text) == text.size()
                && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        };
        const QString tool = unpacked.filePath(QStringLiteral("exiftool"));
        // Needs ExifTool where a Debian-like system installs it; the module further down is taken
        // from the matching library folder.
        QVERIFY(copyWithVersion(QStringLiteral("/usr/bin/exiftool"), tool, "my $version = "));
        if (ownLibrary) {
            QVERIFY(QDir().mkpath(unpacked.filePath(QStringLiteral("lib/Image"))));
            QVERIFY(copyWithVersion(QStringLiteral("/usr/share/perl5/Image/ExifTool.pm"),
                unpacked.filePath(QStringLiteral("lib/Image/ExifTool.pm")), "$VERSION = "));
            // Only ExifTool.pm carries the version that is compared. The many modules below it are
            // linked, not copied, and serve both versions.
            QVERIFY(QFile::link(QStringLiteral("/usr/share/perl5/Image/ExifTool"),
                unpacked.filePath(QStringLiteral("lib/Image/ExifTool"))));
        }
        m_env.insert(QStringLiteral("CORVANE_EXIFTOOL"), tool);
        const Result r = extract({ QStringLiteral("--output"), m_out->path(), testData(QStringLiteral("lens.jpg")) });
        // With its own lib the script and the library both say 99.99 and the file is read. Without
        // it the script finds the installed library, whose version differs, and the run must stop,
        // passing on the warning that tells why.
        if (ownLibrary) {
            QCOMPARE(r.code, 0);
            const QByteArray text = readAll(m_out->filePath(QStringLiteral("extraction.txt")));
            QVERIFY2(text.contains("Lens Model                      : Corvane 35mm F2\r\n"), text);
        } else {
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.contains("ExifTool could not be run"), r.err);
            QVERIFY2(r.err.contains("Library version"), r.err);
            QVERIFY(!r.out.contains("Done."));
            QVERIFY(!QFile::exists(m_out->filePath(QStringLiteral("extraction.txt"))));
        }
    }

    void filesThatCannotBeReadAreNamed()
    {
        QDir work(m_work->path());
        QVERIFY(QFile::copy(testData(QStringLiteral("lens.jpg")), work.filePath(QStringLiteral("good.jpg"))));
        // Opening for writing is what creates the file; the unnamed QFile is closed at the end of
        // the statement and leaves it with no bytes.
        QFile(work.filePath(QStringLiteral("empty.jpg"))).open(QIODevice::WriteOnly);
        // A socket exists but cannot be opened, even by root.
        const QByteArray socketPath = QFile::encodeName(work.filePath(QStringLiteral("socket.jpg")));
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        // The structure was zeroed and the copy stops one byte before the end, so the path always
        // ends in a NUL.
        std::strncpy(address.sun_path, socketPath.constData(), sizeof address.sun_path - 1);
        // bind() is what makes the socket appear in the folder. It is kept open through the run
        // and closed after it.
        QVERIFY(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        // Opening a named pipe waits for a writer: the run must never wait on one.
        const QByteArray fifoPath = QFile::encodeName(work.filePath(QStringLiteral("fifo.jpg")));
        QVERIFY(::mkfifo(fifoPath.constData(), 0600) == 0);

        // Devices are never opened: ExifTool would read /dev/null as an empty file and
        // /dev/zero until the time limit. A name is shown with its control characters
        // escaped: it cannot clear the terminal or change its colours.
        const QString clearing = QStringLiteral("gone\u001b[2J\u001b[31m.jpg");
        const Result r = extract({ QStringLiteral("--output"), m_out->path(), QStringLiteral("good.jpg"),
            QStringLiteral("empty.jpg"), QStringLiteral("socket.jpg"), QStringLiteral("fifo.jpg"), QStringLiteral("/dev/null"),
            QStringLiteral("/dev/zero"), clearing });
        ::close(socket);
        // One run gets all seven paths. Two are read and five are refused, and a refusal sets the
        // code to 1 without keeping the others from being written.
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("could not read " + socketPath + ": it is a socket, not a file\n"), r.err);
        QVERIFY2(r.err.contains("could not read " + fifoPath + ": it is a named pipe (FIFO), not a file\n"), r.err);
        QVERIFY2(r.err.contains("could not read /dev/null: it is a device, not a file\n"), r.err);
        QVERIFY2(r.err.contains("could not read /dev/zero: it is a device, not a file\n"), r.err);
        // The escape byte is shown as the four characters \x1b, while the harmless rest of the
        // name stays as it is.
        QVERIFY2(r.err.contains("gone\\x1b[2J\\x1b[31m.jpg: no such file or folder\n"), r.err);
        QVERIFY(!r.err.contains('\x1b') && !r.out.contains('\x1b'));
        // The summary on standard output repeats the refusals in the order of the arguments, and
        // puts the reason in parentheses where the error stream has it after a colon.
        QVERIFY2(r.out.startsWith("Done.\n\nThese file(s) could not be read:\n" + socketPath + " (it is a socket, not a file)\n"
                     + fifoPath + " (it is a named pipe (FIFO), not a file)\n/dev/null (it is a device, not a file)\n"
                     "/dev/zero (it is a device, not a file)\n"),
            r.out);
        // An empty file was read: its report says so, and it is written as usual.
        QVERIFY(!r.err.contains("empty.jpg"));
        // The readable picture and the empty file share one output, which shows that neither the
        // refusals before nor those after them broke off the writing.
        const QByteArray text = readAll(m_out->filePath(QStringLiteral("extraction.txt")));
        QVERIFY(text.contains("Error                           : File is empty\r\n"));
        QVERIFY(text.contains("Lens Model                      : Corvane 35mm F2\r\n"));
    }

    void namesThatAreNotUtf8AreReadAndKept()
    {
        const QByteArray folder = QFile::encodeName(m_work->path());
        QVERIFY(QFile::copy(testData(QStringLiteral("lens.jpg")), m_work->filePath(QStringLiteral("plain.jpg"))));
        // Renamed through the system call, because a QString cannot carry this name unchanged: the
        // byte 0xE9 alone is not valid UTF-8. The shell command below writes the same byte in
        // octal, as \351: 3 x 64 + 5 x 8 + 1 = 233 = 0xE9.
        QVERIFY(::rename((folder + "/plain.jpg").constData(), (folder + "/lat\xe9.jpg").constData()) == 0);
        // The output's name is the input's without the dot, followed by "_Metadata.txt": lat?.jpg
        // gives lat?jpg_Metadata.txt, with the odd byte where the question mark stands.
        const QByteArray outputName = QFile::encodeName(m_out->path()) + "/lat\xe9jpg_Metadata.txt";
        // QTemporaryDir cannot name them to remove them.
        const auto removeAtEnd = qScopeGuard([&] {
            ::unlink((folder + "/lat\xe9.jpg").constData());
            ::unlink(outputName.constData());
        });

        // Given as an argument, bytes and all (QProcess passes UTF-8 only: a shell hands
        // the bytes over), and found by walking the folder.
        const Result asArgument = run(QStringLiteral("/bin/sh"),
            { QStringLiteral("-c"), QStringLiteral("exec \"$0\" --per-file --output \"$1\" \"$(printf 'lat\\351.jpg')\""),
                QStringLiteral(CORVANE_EXTRACT), m_out->path() },
            m_work->path());
        const Result walked = extract({ QStringLiteral("--per-file"), QStringLiteral("--output"), m_out->path(), m_work->path() });
        for (const Result& r : { asArgument, walked }) {
            // Read with rawFile(), not readAll(), since the path itself holds the byte that a
            // QString would lose.
            QCOMPARE(r.code, 0);
            // The output is named from the very bytes of the input's name.
            QVERIFY(rawFile(outputName).contains("File Name                       : lat\xe9.jpg\r\n"));
            QVERIFY(rawFile(outputName).contains("Lens Model                      : Corvane 35mm F2\r\n"));
        }
        ::unlink(outputName.constData());
        // In one text file the heading carries the bytes too.
        const Result r = extract({ QStringLiteral("--output"), m_out->path(), m_work->path() });
        QCOMPARE(r.code, 0);
        // Both the folder and the name are compared as bytes. A replacement character in place of
        // 0xE9 would make the heading useless for finding the file again.
        QVERIFY(readAll(m_out->filePath(QStringLiteral("extraction.txt"))).startsWith("File: " + folder + "/lat\xe9.jpg\r\n"));
    }

    // The expected codes follow the shell's custom of 128 plus the signal's number: SIGINT is 2
    // and gives 130, SIGTERM 15 and 143, SIGHUP 1 and 129.
    void signalsEndTheRunCleanly_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("code");
        QTest::newRow("SIGINT") << int(SIGINT) << 130;
        QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
        QTest::newRow("SIGHUP") << int(SIGHUP) << 129;
    }

    // Interrupts a run that has finished one file and hangs on the next. It must end with the
    // right code, take its tool with it, keep the finished output and, as cleanup() checks, remove
    // its temporary folder.
    void signalsEndTheRunCleanly()
    {
        QFETCH(int, signal);
        QFETCH(int, code);
        QProcess process;
        startStuckRun(process, QStringLiteral(CORVANE_EXTRACT), {});
        // Wait until the first file's output is written and the tool sits on the second.
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(m_out->filePath(QStringLiteral("firstjpg_Metadata.txt"))); }, 60000));
        // Taken before the signal: once the program has ended its children belong to another
        // parent and can no longer be found through it. An empty list would make the check on them
        // below pass without testing anything.
        const QList<qint64> tools = childrenOf(process.processId());
        QVERIFY(!tools.isEmpty());
        ::kill(pid_t(process.processId()), signal);
        QVERIFY(process.waitForFinished(60000));
        // A normal exit means that the program caught the signal and left by itself; a process
        // killed by the signal would count as crashed.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), code);
        // The tools may take a moment longer than the program, hence the waiting instead of a
        // single look.
        QVERIFY(QTest::qWaitFor([&] { return std::all_of(tools.begin(), tools.end(), processGone); }, 60000));
        QVERIFY(readAll(m_out->filePath(QStringLiteral("firstjpg_Metadata.txt"))).contains("File                            : "));
    }

    void hangupIgnoredAtStartStaysIgnored()
    {
        // Under nohup the run goes on when its terminal goes away.
        QProcess process;
        // nohup sets SIGHUP to ignored and then becomes the program, which keeps both the setting
        // and the process number, so the signal below reaches the run itself. The limit of 2
        // seconds is there to end the hanging file, as nothing else would.
        startStuckRun(process, QStringLiteral("nohup"), { QStringLiteral(CORVANE_EXTRACT), QStringLiteral("--timeout"), QStringLiteral("2") });
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(m_out->filePath(QStringLiteral("firstjpg_Metadata.txt"))); }, 60000));
        ::kill(pid_t(process.processId()), SIGHUP);
        QVERIFY(process.waitForFinished(60000));
        // Had the signal ended the run, the code would be 129 and the summary missing. Here the
        // run goes on to its end and reports 1 for the one file it could not read.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // The stuck file is stopped at its time limit and named; the run says "Done.".
        QCOMPARE(process.exitCode(), 1);
        const QByteArray out = process.readAllStandardOutput();
        QVERIFY2(out.startsWith("Done.\n\nThese file(s) could not be read:\n"), out);
        QVERIFY2(out.contains("stuck.jpg (ExifTool took longer than 2 s to read it and was stopped)"), out);
    }

    // SIGKILL cannot be caught, so the program has no chance to stop its tools: they have to
    // notice its death or be ended by the system.
    void toolsEndWhenCorvaneIsKilled()
    {
        QVERIFY(QFile::copy(testData(QStringLiteral("lens.jpg")), m_work->filePath(QStringLiteral("stuck.jpg"))));
        m_env.insert(QStringLiteral("CORVANE_EXIFTOOL"), QStringLiteral(FAKE_TOOL));
        m_env.insert(QStringLiteral("FAKE_TOOL_HANG"), QStringLiteral("stuck"));
        QProcess process;
        process.setProcessEnvironment(m_env);
        process.start(QStringLiteral(CORVANE_EXTRACT),
            { QStringLiteral("--output"), m_out->path(), m_work->filePath(QStringLiteral("stuck.jpg")) });
        QVERIFY(process.waitForStarted());
        QList<qint64> tools;
        // The condition also stores what it finds, so after the wait tools holds the children from
        // the last look, which was the first that was not empty.
        QVERIFY(QTest::qWaitFor([&] { return !(tools = childrenOf(process.processId())).isEmpty(); }, 60000));
        ::kill(pid_t(process.processId()), SIGKILL);
        QVERIFY(process.waitForFinished(60000));
        QVERIFY(QTest::qWaitFor([&] { return std::all_of(tools.begin(), tools.end(), processGone); }, 60000));
        // A killed program cannot clean up: its private folder is the one thing left.
        QDir(m_temp.path()).removeRecursively();
        // Made anew because the rest of the test's life still expects the folder: cleanup() looks
        // into it after this.
        QDir().mkpath(m_temp.path());
    }

    // The lock next to the output decides who may write. The first half holds it from the test
    // process; the second leaves it to a run that is then killed, to show that a dead holder
    // counts for nothing.
    void anOutputBeingWrittenIsLeftAlone()
    {
        const QString output = m_out->filePath(QStringLiteral("extraction.txt"));
        {
            // The inner block closes the file, and so writes its text out, before the run begins.
            QFile earlier(output);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("another run's records\r\n");
        }
        // The lock must have the name the program uses for this output, the output's own name with
        // ".lock" added. tryLock(0) does not wait, so a lock that is already taken fails the test
        // at once.
        QLockFile otherRun(output + QStringLiteral(".lock"));
        QVERIFY(otherRun.tryLock(0));
        Result r = extract({ QStringLiteral("--output"), m_out->path(), testData(QStringLiteral("lens.jpg")) });
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(output.toUtf8() + " is being written by another run"), r.err);
        QVERIFY(!r.out.contains("Done."));
        // The earlier text must be untouched: the run has to ask for the lock before it opens or
        // replaces the output.
        QCOMPARE(readAll(output), QByteArray("another run's records\r\n"));
        otherRun.unlock();

        // A run that is still writing into a folder it had to make holds its output
        // there too; once it has died, its lock no longer blocks.
        const QString later = m_out->filePath(QStringLiteral("new/folder"));
        const QString laterOutput = later + QStringLiteral("/extraction.txt");
        QVERIFY(QFile::copy(testData(QStringLiteral("lens.jpg")), m_work->filePath(QStringLiteral("stuck.jpg"))));
        // A copy of the environment, so that only the run meant to hang gets the fake tool; the
        // runs started by extract() in between still use the real one.
        QProcessEnvironment hanging = m_env;
        hanging.insert(QStringLiteral("CORVANE_EXIFTOOL"), QStringLiteral(FAKE_TOOL));
        hanging.insert(QStringLiteral("FAKE_TOOL_HANG"), QStringLiteral("stuck"));
        QProcess dying;
        dying.setProcessEnvironment(hanging);
        dying.start(QStringLiteral(CORVANE_EXTRACT), { QStringLiteral("--output"), later, m_work->filePath(QStringLiteral("stuck.jpg")) });
        // The lock file is the sign that the hanging run has made the new folder and claimed its
        // output. Starting the second run any earlier would be a race between the two.
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(laterOutput + QStringLiteral(".lock")); }, 60000));
        r = extract({ QStringLiteral("--output"), later, testData(QStringLiteral("lens.jpg")) });
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("is being written by another run"), r.err);
        ::kill(pid_t(dying.processId()), SIGKILL);
        // Waiting also collects the dead process. Until then its number would still be in use and
        // the lock could pass for a living run's.
        QVERIFY(dying.waitForFinished(60000));
        // Confirms that the killed run did leave its lock behind, without which the success of the
        // next run would prove nothing.
        QVERIFY(QFile::exists(laterOutput + QStringLiteral(".lock")));
        r = extract({ QStringLiteral("--output"), later, testData(QStringLiteral("lens.jpg")) });
        QCOMPARE(r.code, 0);
        QVERIFY(readAll(laterOutput).contains("Lens Model"));
        // The run that takes over a dead lock has to remove it at its end like one of its own.
        QVERIFY(!QFile::exists(laterOutput + QStringLiteral(".lock")));
        // The killed run could not remove its private folder.
        QDir(m_temp.path()).removeRecursively();
        QDir().mkpath(m_temp.path());
    }

    // The kinds of lock that a plain look at the file could mistake for a living run's: no content
    // at all, a link to nowhere, a host whose processes cannot be asked about, and an owner who is
    // someone else.
    void leftOverLocksDoNotBlock_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("empty") << "empty";
        QTest::newRow("dangling link") << "link";
        QTest::newRow("another host's") << "host";
        QTest::newRow("another user's") << "user";
    }

    void leftOverLocksDoNotBlock()
    {
        // A lock file whose run is gone, whatever it holds, never blocks: only a live
        // run's lock does.
        QFETCH(QString, kind);
        const QString output = m_out->filePath(QStringLiteral("extraction.txt"));
        const QByteArray lock = QFile::encodeName(output + QStringLiteral(".lock"));
        // The link's target does not exist. Opening the lock through the link would create it,
        // which is checked after the run.
        const QByteArray target = QFile::encodeName(m_work->filePath(QStringLiteral("not-to-be-made")));
        if (kind == u"link") {
            QVERIFY(::symlink(target.constData(), lock.constData()) == 0);
        } else {
            QFile file(QFile::decodeName(lock));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The host and the user rows both get a process number, a program name and a foreign
            // host's name; the user row changes the owner on top of that.
            if (kind != u"empty")
                file.write("4242\ncorvane-extract\nsome-other-host\n");
            file.close();
            // Only root can give a file away. Without root the attempt may fail, and the row then
            // tests the same as the foreign host's.
            if (kind == u"user")
                QVERIFY(::chown(lock.constData(), 65534, 65534) == 0 || ::geteuid() != 0);
        }
        const Result r = extract({ QStringLiteral("--output"), m_out->path(), testData(QStringLiteral("lens.jpg")) });
        QCOMPARE(r.code, 0);
        QVERIFY(readAll(output).contains("Lens Model"));
        QVERIFY(!QFileInfo::exists(target));
        // exists() follows a link and says no for a dangling one, so the link itself has to be
        // asked for separately.
        QVERIFY(!QFileInfo(QFile::decodeName(lock)).exists() && !QFileInfo(QFile::decodeName(lock)).isSymLink());
    }

    // Checks the counts of --list-fields against counts made here from the text reports of the
    // same files, so the two ways of reading must agree on each name and number.
    void fieldsAreCountedOncePerFile()
    {
        // A mixed folder, and a file that cannot be read.
        const QString source = QStringLiteral(CORVANE_SOURCE_DIR "/assets/Samples");
        for (const QString& name : QDir(source).entryList(QDir::Files))
            QVERIFY(QFile::copy(source + u'/' + name, m_work->filePath(name)));
        QVERIFY(QFile::copy(testData(QStringLiteral("lens.jpg")), m_work->filePath(QStringLiteral("lens.jpg"))));
        const Result listed = extract({ QStringLiteral("--list-fields"), m_work->path(), QStringLiteral("missing.jpg") });
        // The missing file makes the code 1, yet the list must still be complete for the files
        // that were read.
        QCOMPARE(listed.code, 1);
        QVERIFY2(listed.err.contains("missing.jpg: no such file or folder"), listed.err);
        // The reports themselves, as a run writes them, one file each.
        QCOMPARE(extract({ QStringLiteral("--per-file"), QStringLiteral("--output"), m_out->path(), m_work->path() }).code, 0);
        QMap<QByteArray, int> expected;
        QList<QByteArray> order;
        const QStringList outputs = QDir(m_out->path()).entryList(QDir::Files);
        for (const QString& output : outputs) {
            // Begun afresh for each report: a name that comes twice in one file, as it may in
            // different groups, counts as one file.
            QSet<QByteArray> seen;
            for (const QByteArray& line : readAll(m_out->filePath(output)).split('\n')) {
                // The name ends at the first ": ", so a value with a colon of its own does no
                // harm, and trimming takes off the padding: "Lens Model        : X" gives "Lens
                // Model". A line without a separator counts whole.
                const qsizetype colon = line.indexOf(": ");
                const QByteArray name = (colon < 0 ? line : line.left(colon)).trimmed();
                if (name.isEmpty() || seen.contains(name))
                    continue;
                seen.insert(name);
                ++expected[name];
            }
        }
        QMap<QByteArray, int> counted;
        for (const QByteArray& line : listed.out.split('\n')) {
            if (line.isEmpty())
                continue;
            const QList<QByteArray> parts = line.split('\t');
            // Name, number of files and one further column, separated by tabs; only the first two
            // are compared here.
            QCOMPARE(parts.size(), 3);
            QVERIFY2(!counted.contains(parts[0]), parts[0]);
            counted.insert(parts[0], parts[1].toInt());
        }
        // Comparing whole maps catches a missing name, a surplus one and a wrong number alike.
        QCOMPARE(counted, expected);
        // Each report has a File Name line, so its count must equal the number of files. It guards
        // against both sides being empty.
        QCOMPARE(counted.value("File Name"), int(outputs.size()));
        // After a filtered run, each entry's reach, from the same counts.
        const Result filtered = extract({ QStringLiteral("--filter"), QStringLiteral("Lens Model, Image Size ,Nowhere"),
            QStringLiteral("--output"), m_out->path(), m_work->path() });
        // The filter was typed with stray spaces around Image Size, which must not matter. Nowhere
        // is in no report: expected.value() gives 0 for it, and the program must say 0 of the
        // files instead of leaving the entry out.
        QCOMPARE(filtered.code, 0);
        const QByteArray files = QByteArray::number(outputs.size());
        for (const QByteArray& name : { QByteArray("Lens Model"), QByteArray("Image Size"), QByteArray("Nowhere") })
            QVERIFY2(filtered.out.contains("\n" + name + ": " + QByteArray::number(expected.value(name)) + " of " + files + " files\n"),
                filtered.out);
        // Most files first.
        const Result byCount = extract({ QStringLiteral("--list-fields"), QStringLiteral("--sort"), QStringLiteral("count"),
            m_work->path() });
        QCOMPARE(byCount.code, 0);
        // Starts at the largest int so that the first line passes whatever it says. After that a
        // count may stay the same or fall, since names with equal counts are allowed to follow
        // each other.
        int previous = INT_MAX;
        for (const QByteArray& line : byCount.out.split('\n')) {
            if (line.isEmpty())
                continue;
            const int files = line.split('\t').value(1).toInt();
            QVERIFY(files <= previous);
            previous = files;
        }
    }

    void jsonLinesHoldEveryFieldOfEveryFile()
    {
        const QByteArray folder = QFile::encodeName(m_work->path());
        QVERIFY(QFile::copy(testData(QStringLiteral("lens.jpg")), m_work->filePath(QStringLiteral("lens.jpg"))));
        QVERIFY(QFile::copy(testData(QStringLiteral("lens.jpg")), m_work->filePath(QStringLiteral("plain.jpg"))));
        const QByteArray latin1 = folder + "/lat\xe9.jpg";
        QVERIFY(::rename((folder + "/plain.jpg").constData(), latin1.constData()) == 0);
        const QByteArray fifo = folder + "/pipe.jpg";
        QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);
        // QTemporaryDir cannot remove a name that is not UTF-8, so the file is deleted here on
        // every way out.
        const auto removeAtEnd = qScopeGuard([&] { ::unlink(latin1.constData()); });
        // (a folder lists regular files only: the pipe is named on its own)
        const Result r = extract({ QStringLiteral("--format"), QStringLiteral("jsonl"), QStringLiteral("--output"),
            m_out->path(), m_work->path(), QStringLiteral("pipe.jpg") });
        QCOMPARE(r.code, 1); // the pipe is not read
        const QString lines = m_out->filePath(QStringLiteral("extraction.jsonl"));
        // Python's own reader takes every line, and gives back the very bytes of each name.
        const Result parsed = run(QStringLiteral("/usr/bin/python3"),
            { QStringLiteral("-c"),
                QStringLiteral("import base64, json, sys\n"
                               "for line in open(sys.argv[1], encoding='utf-8', errors='strict'):\n"
                               "    o = json.loads(line)\n"
                               "    path = base64.b64decode(o['file_base64']) if 'file_base64' in o else o['file'].encode()\n"
                               "    print(path.hex(), o['read'], len(o.get('fields', [])), o.get('reason', ''))\n"),
                lines },
            m_work->path());
        // The script prints a line for each record: the path in hexadecimal, whether the file was
        // read, its number of fields, and the reason if it was not. Hexadecimal keeps an odd byte
        // intact through Python's output. A line that is not UTF-8 or not JSON ends the script
        // with another code.
        QCOMPARE(parsed.code, 0);
        const QList<QByteArray> rows = parsed.out.trimmed().split('\n');
        QCOMPARE(rows.size(), 3);
        // Every field a text run writes for the file, in its own line.
        QCOMPARE(extract({ QStringLiteral("--per-file"), QStringLiteral("--output"), m_out->path(),
                     m_work->filePath(QStringLiteral("lens.jpg")) }).code, 0);
        // In a report for one file every field takes one line ending in CR LF, so counting these
        // gives the number of fields.
        const int fields = int(readAll(m_out->filePath(QStringLiteral("lensjpg_Metadata.txt"))).count("\r\n"));
        // Keeps the comparison below from succeeding on two reports that are both nearly empty.
        QVERIFY(fields > 20);
        // The space at the end is there because the reason is empty for a file that was read. It
        // survives the trimming of the whole output only because the pipe's row is the last one.
        QVERIFY2(rows.contains(latin1.toHex() + " True " + QByteArray::number(fields) + " "), parsed.out);
        QVERIFY2(rows.contains((folder + "/lens.jpg").toHex() + " True " + QByteArray::number(fields) + " "), parsed.out);
        QVERIFY2(rows.contains(fifo.toHex() + " False 0 it is a named pipe (FIFO), not a file"), parsed.out);
    }

    // The workbook serves as the measure for the CSV file: both are read by independent Python
    // readers and compared cell by cell, after the script has evened out the differences between
    // the formats that are meant to be there.
    void csvHoldsTheCellsOfTheColumnLayout()
    {
        // Values with commas ("Big-endian (Motorola, MM)") come back whole.
        const QString source = QStringLiteral(CORVANE_SOURCE_DIR "/assets/Samples");
        for (const QString& name : QDir(source).entryList(QDir::Files))
            QVERIFY(QFile::copy(source + u'/' + name, m_work->filePath(name)));
        QVERIFY(QFile::copy(testData(QStringLiteral("lens.jpg")), m_work->filePath(QStringLiteral("lens.jpg"))));
        QCOMPARE(extract({ QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("--output"), m_out->path(),
                     m_work->path() })
                     .code,
            0);
        QCOMPARE(extract({ QStringLiteral("--format"), QStringLiteral("columns"), QStringLiteral("--output"), m_out->path(),
                     m_work->path() })
                     .code,
            0);
        // Python's csv module and xlrd, each on its own file: the same cells.
        const Result compared = run(QStringLiteral("/usr/bin/python3"),
            { QStringLiteral("-c"),
                QStringLiteral("import csv, sys\n"
                               "sys.path.insert(0, sys.argv[3])\n"
                               "import readworkbook\n"
                               "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
                               "# a number cell as its format shows it\n"
                               "cells = readworkbook.read_xls(sys.argv[2], 0)['cells']\n"
                               "# CSV names the fields as the filter does, and shows a formula as text\n"
                               "cells[0] = [name.strip(' ') for name in cells[0]]\n"
                               "def shown(text):\n"
                               "    return text[1:] if text.startswith(\"'-\") else text\n"
                               "# reading a file may change its access time between the two runs\n"
                               "keep = [c for c, name in enumerate(rows[0]) if not name.startswith('File Access')]\n"
                               "same = [[shown(r[c]) for c in keep] for r in rows] == [[r[c] for c in keep] for r in cells]\n"
                               "print(len(rows), len({len(r) for r in rows}), same)\n"),
                m_out->filePath(QStringLiteral("extraction.csv")), m_out->filePath(QStringLiteral("extraction.xls")),
                QStringLiteral(CORVANE_SOURCE_DIR "/tests/support") },
            m_work->path());
        QCOMPARE(compared.code, 0);
        // One row for each file and one for the names. The "1" says that all rows have the same
        // width, and True that the cells agree; with five files the line reads "6 1 True".
        const int files = int(QDir(m_work->path()).entryList(QDir::Files).size());
        QCOMPARE(compared.out.trimmed(), QByteArray::number(files + 1) + " 1 True");
    }

    // The shares that aMergeWritesOnlyFromAWholeList merges, in m_shares: shares K of 3 of
    // `list`, of another list, read with a filter, a run's own JSON Lines, and copies of
    // share 2 damaged in every way a share can be.
    void makeShares(const QStringList& list)
    {
        // Called once, for the first row that needs the shares, while the work folder holds the
        // six entries. The share files keep paths into that row's folder, which is gone in later
        // rows.
        QDir out(m_shares->path());
        for (const QString& k : { QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3") }) {
            QCOMPARE(extract(QStringList { QStringLiteral("--shard"), k + QStringLiteral("/3"), QStringLiteral("--output"),
                                 out.path() }
                         + list)
                         .code,
                k == u"3" ? 1 : 0); // the pipe is the last entry
            // The short names show as well that a merge goes by what a share says inside and not
            // by what it is called.
            QVERIFY(QFile::rename(out.filePath(QStringLiteral("extraction.%1-of-3.jsonl").arg(k)), out.filePath(k)));
        }
        // The list here is the folder without the pipe, so all its files can be read and the code
        // is 0.
        QCOMPARE(extract({ QStringLiteral("--shard"), QStringLiteral("3/3"), QStringLiteral("--output"),
                     out.filePath(QStringLiteral("other")), QStringLiteral(".") })
                     .code,
            0);
        QVERIFY(QFile::rename(out.filePath(QStringLiteral("other/extraction.3-of-3.jsonl")), out.filePath(QStringLiteral("other 3"))));
        // Share 2 holds regular files only, since the pipe is the last of the six entries and
        // falls to share 3.
        QCOMPARE(extract(QStringList { QStringLiteral("--shard"), QStringLiteral("2/3"), QStringLiteral("--filter"),
                             QStringLiteral("Lens Model"), QStringLiteral("--output"), out.filePath(QStringLiteral("filtered")) }
                     + list)
                     .code,
            0);
        QVERIFY(QFile::rename(out.filePath(QStringLiteral("filtered/extraction.2-of-3.jsonl")), out.filePath(QStringLiteral("filtered 2"))));
        QCOMPARE(extract(QStringList { QStringLiteral("--format"), QStringLiteral("jsonl"), QStringLiteral("--output"),
                             out.filePath(QStringLiteral("plain")) }
                     + list)
                     .code,
            1);
        const QByteArray second = readAll(out.filePath(QStringLiteral("2")));
        QList<QByteArray> lines = second.split('\n');
        // Six entries in three shares make two files each. The fifth part is the empty one after
        // the last line break.
        QCOMPARE(lines.size(), 5); // its own line, two files, the digest, and nothing after it
        QVERIFY(lines[3].startsWith("{\"sha256\": \""));
        const auto write = [&](const QString& name, const QByteArray& bytes) {
            QFile file(out.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        // As a share writer would: the lines, then the digest of their bytes.
        const auto withDigest = [](const QList<QByteArray>& body) {
            // The digest covers the lines with their line breaks, the last one included. Leaving
            // that one out would make every share built here fail for its digest and hide the
            // fault it is meant to show.
            const QByteArray bytes = body.join('\n') + '\n';
            return bytes + "{\"sha256\": \"" + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + "\"}\n";
        };
        const QByteArray files = lines[0] + '\n' + lines[1] + '\n' + lines[2] + '\n';
        write(QStringLiteral("copy of 2"), second);
        write(QStringLiteral("2 cut at a line"), lines[0] + '\n' + lines[1] + '\n');
        // The ten bytes taken off include the last line break, so the second file's line is
        // incomplete and only one file counts.
        write(QStringLiteral("2 cut in a line"), files.chopped(10));
        write(QStringLiteral("2 without its digest"), files);
        // One bracket too many makes the line invalid JSON, while the digest is right for it: the
        // merge has to refuse the line itself.
        write(QStringLiteral("2 broken"), withDigest({ lines[0], QByteArray(lines[1]).replace("\"fields\": [[", "\"fields\": [[["), lines[2] }));
        // The opposite case: the JSON stays valid and the length the same, but the digest is still
        // that of the unchanged lines.
        write(QStringLiteral("2 damaged"), QByteArray(second).replace("Corvane", "Corvan3"));
        write(QStringLiteral("2 with more"), second + "{}\n");
        // Gives the file in the given line, 1 or 2, another name. file_base64 is removed because a
        // reader prefers it where it is present, and the new name would then not be seen.
        const auto renamed = [&](int line, const QByteArray& name) {
            QJsonObject object = QJsonDocument::fromJson(lines[line]).object();
            object.insert(QStringLiteral("file"), QString::fromUtf8(name));
            object.remove(QStringLiteral("file_base64"));
            QList<QByteArray> body { lines[0], lines[1], lines[2] };
            body[line] = QJsonDocument(object).toJson(QJsonDocument::Compact);
            return withDigest(body);
        };
        // A name cut at its NUL would write over another output of the folder.
        write(QStringLiteral("2 with a NUL"), renamed(1, QByteArray("/w/extraction\0.xls", 18)));
        write(QStringLiteral("2 with a surrogate"), QByteArray(renamed(2, "/w/a.jpg")).replace("/w/a.jpg", "/w/a\\ud800.jpg"));
        write(QStringLiteral("2 nameless"), renamed(1, ""));
        // A size that is no count of bytes would go into the database as one.
        const auto sized = [&](const QByteArray& size) {
            // Replaces what stands between "size": and the next comma. The 8 is the length of the
            // key with its quotes, colon and space, so "size": 5120, becomes "size": -1, for
            // example.
            QByteArray line = lines[1];
            const qsizetype at = line.indexOf("\"size\": ") + 8;
            line.replace(at, line.indexOf(',', at) - at, size);
            return withDigest({ lines[0], line, lines[2] });
        };
        write(QStringLiteral("2 sized -1"), sized("-1"));
        write(QStringLiteral("2 sized in text"), sized("\"12\""));
        // (the surrogate line's digest no longer holds, but its name is refused first)
        // A line past what a share may hold: the merge refuses it at the limit, never
        // holding more (the file is sparse: its zeros take no room).
        write(QStringLiteral("2 too long"), lines[0] + '\n' + lines[1] + '\n');
        QFile tooLong(out.filePath(QStringLiteral("2 too long")));
        QVERIFY(tooLong.open(QIODevice::ReadWrite));
        // Moves one byte more than the limit past the end, which makes the third line
        // kMaxShareLine + 1 zeros long: the shortest line that must be refused. The write after it
        // gives the line an end.
        QVERIFY(tooLong.seek(tooLong.size() + kMaxShareLine + 1));
        QVERIFY(tooLong.write("\n{}\n") == 4);
        QVERIFY(::mkfifo(QFile::encodeName(out.filePath(QStringLiteral("a pipe"))).constData(), 0600) == 0);
    }

    void aMergeWritesOnlyFromAWholeList_data()
    {
        // Shares by name: "K" is share K of 3 of the list, "other 3" of another list,
        // "filtered 2" of the list read with a filter, "plain" a run's own JSON Lines,
        // "copy of 2" share 2 under another name, "2 cut at a line" and "2 cut in a line"
        // share 2 cut short, "2 broken" with a line that is not JSON. The rest are
        // written by hand as someone who knows the format would, each with the digest of
        // its own lines: a share is untrusted input.
        QTest::addColumn<QStringList>("shares");
        QTest::addColumn<QByteArray>("said"); // empty: the merge writes what one run writes
        // Keep this row first: its text is compared with a run over the current work folder, and
        // the shares hold the paths of the folder they were made from. The order 3, 1, 2 shows
        // that shares may be given in any order.
        QTest::newRow("whole") << QStringList { "3", "1", "2" } << QByteArray();
        QTest::newRow("share missing") << QStringList { "1", "3" } << QByteArray("Share 2 of 3 is missing (written as extraction.2-of-3.jsonl).");
        // The same share from two different files, found by its content; the row after it gives
        // one path twice, which gets a message of its own.
        QTest::newRow("share doubled") << QStringList { "1", "2", "copy of 2", "3" } << QByteArray("are both share 2 of 3.");
        QTest::newRow("share given twice") << QStringList { "1", "2", "2", "3" } << QByteArray("/2 is given twice.");
        QTest::newRow("cut at a line") << QStringList { "1", "2 cut at a line", "3" } << QByteArray("is cut short: it holds 1 of its 2 files.");
        QTest::newRow("cut in a line") << QStringList { "1", "2 cut in a line", "3" } << QByteArray("is cut short: it holds 1 of its 2 files.");
        QTest::newRow("without its digest") << QStringList { "1", "2 without its digest", "3" } << QByteArray("is cut short: it ends without the digest of its lines.");
        QTest::newRow("a line broken") << QStringList { "1", "2 broken", "3" } << QByteArray("2 broken: line 2 cannot be read: ");
        QTest::newRow("of another list") << QStringList { "1", "2", "other 3" } << QByteArray("is a share of another list than");
        QTest::newRow("another filter") << QStringList { "1", "filtered 2", "3" } << QByteArray("was read with another filter than");
        QTest::newRow("not a share") << QStringList { "1", "2", "3", "plain/extraction.jsonl" } << QByteArray("extraction.jsonl is not a share");
        QTest::newRow("a value damaged") << QStringList { "1", "2 damaged", "3" } << QByteArray("2 damaged was changed after it was written");
        QTest::newRow("bytes after the last line") << QStringList { "1", "2 with more", "3" } << QByteArray("2 with more holds bytes after its last line.");
        QTest::newRow("a NUL in a name") << QStringList { "1", "2 with a NUL", "3" } << QByteArray("2 with a NUL: line 2 names a file whose name holds a NUL byte");
        QTest::newRow("a lone surrogate in a name") << QStringList { "1", "2 with a surrogate", "3" } << QByteArray("2 with a surrogate: line 3 names a file whose name holds a lone surrogate");
        QTest::newRow("an empty name") << QStringList { "1", "2 nameless", "3" } << QByteArray("2 nameless: line 2 names no file");
        QTest::newRow("a negative size") << QStringList { "1", "2 sized -1", "3" } << QByteArray("2 sized -1: line 2 holds a size that is not a count of bytes");
        QTest::newRow("a size in text") << QStringList { "1", "2 sized in text", "3" } << QByteArray("2 sized in text: line 2 holds a size that is not a count of bytes");
        // The number is kMaxShareLine written out: 20 x 16,777,216 + 1,048,576 = 336,592,896.
        QTest::newRow("a line too long") << QStringList { "1", "2 too long", "3" } << QByteArray("2 too long: line 3 is longer than the 336,592,896 bytes a share's line may hold.");
        QTest::newRow("a pipe") << QStringList { "1", "a pipe", "3" } << QByteArray("a pipe is not a share: it is a pipe (give each share as a file), not a file.");
        QTest::newRow("a device") << QStringList { "1", "/dev/zero", "3" } << QByteArray("/dev/zero is not a share: it is a device or a socket, not a file.");
    }

    void aMergeWritesOnlyFromAWholeList()
    {
        // A row with text in said must be refused and leave nothing; the row without must give
        // what a single run over the same list gives.
        QFETCH(QStringList, shares);
        QFETCH(QByteArray, said);
        // Six entries: files of several kinds, a name that is not UTF-8, and a pipe that
        // is not read. The shares are read once, for the first row, and kept for the rest.
        for (const QString& name : { QStringLiteral("lens.jpg"), QStringLiteral("nolens.jpg"), QStringLiteral("standins.xmp") })
            QVERIFY(QFile::copy(testData(name), m_work->filePath(name)));
        QVERIFY(QFile::copy(QStringLiteral(CORVANE_SOURCE_DIR "/assets/Samples/Mountain Lake.jpg"),
            m_work->filePath(QStringLiteral("lake.jpg"))));
        const QByteArray folder = QFile::encodeName(m_work->path());
        QVERIFY(QFile::copy(testData(QStringLiteral("lens.jpg")), m_work->filePath(QStringLiteral("latin.jpg"))));
        const QByteArray latin1 = folder + "/lat\xe9.jpg";
        QVERIFY(::rename((folder + "/latin.jpg").constData(), latin1.constData()) == 0);
        const auto removeAtEnd = qScopeGuard([&] { ::unlink(latin1.constData()); });
        QVERIFY(::mkfifo((folder + "/pipe").constData(), 0600) == 0);
        // (one read first, so that reading again reports the same access times)
        QCOMPARE(extract({ QStringLiteral("--output"), m_out->filePath(QStringLiteral("first")), QStringLiteral(".") }).code, 0);
        // The folder yields its five regular files and leaves the pipe out, so naming the pipe as
        // well makes six entries without a double.
        const QStringList list { QStringLiteral("."), QStringLiteral("pipe") };
        if (!m_shares) {
            m_shares = std::make_unique<QTemporaryDir>();
            makeShares(list);
        }
        QDir out(m_shares->path());

        QStringList given { QStringLiteral("--merge"), QStringLiteral("--output"), m_out->filePath(QStringLiteral("merged")) };
        // Shares are named relative to the work folder, where the run starts. Only /dev/zero is
        // already a full path and is passed on as it is.
        for (const QString& share : shares)
            given.append(share.startsWith(u'/') ? share : QDir(m_work->path()).relativeFilePath(out.filePath(share)));
        const Result merged = extract(given);
        if (!said.isEmpty()) {
            QCOMPARE(merged.code, 1);
            QVERIFY2(merged.err.contains(said), merged.err);
            QVERIFY2(merged.err.contains("Nothing was written."), merged.err);
            // Not even the output folder may have been made: the shares have to be checked to the
            // last one before the writing begins.
            QVERIFY(!QDir(m_out->path()).exists(QStringLiteral("merged")));
            return;
        }
        // As one run over the list: the same text, the same words, the pipe named.
        const Result single = extract(QStringList { QStringLiteral("--output"), m_out->filePath(QStringLiteral("single")) } + list);
        // The pipe could not be read, and the share that met it carries that along: the merge
        // reports 1 as the single run does, though it reads no picture itself.
        QCOMPARE(merged.code, 1);
        QCOMPARE(single.code, 1);
        QCOMPARE(merged.out, single.out);
        QVERIFY2(merged.out.contains("it is a named pipe (FIFO), not a file"), merged.out);
        const QByteArray text = readAll(m_out->filePath(QStringLiteral("merged/extraction.txt")));
        QCOMPARE(text, readAll(m_out->filePath(QStringLiteral("single/extraction.txt"))));
        QCOMPARE(text.count("File: "), 6);
        QVERIFY(text.contains("/lat\xe9.jpg\r\n"));
    }

    void aListIsWalkedOnceAndSharedByEveryMachine()
    {
        // The walk writes the list once (every byte of every name kept with -0); each share
        // reads its own part of it, from a file or from standard input, and the merge of
        // the shares writes what one run over the folder writes.
        const QByteArray folder = QFile::encodeName(m_work->path());
        for (const QString& name : { QStringLiteral("lens.jpg"), QStringLiteral("nolens.jpg"), QStringLiteral("standins.xmp") })
            QVERIFY(QFile::copy(testData(name), m_work->filePath(name)));
        QVERIFY(QFile::copy(testData(QStringLiteral("lens.jpg")), m_work->filePath(QStringLiteral("a.jpg"))));
        QVERIFY(QFile::copy(testData(QStringLiteral("lens.jpg")), m_work->filePath(QStringLiteral("b.jpg"))));
        const QByteArray latin1 = folder + "/lat\xe9.jpg";
        const QByteArray broken = folder + "/line\nbreak.jpg";
        // Neither name can be made through Qt's copy and kept in plain text: one holds a byte that
        // is not UTF-8, the other a line break, which only a list with NUL as separator can carry.
        QVERIFY(::rename((folder + "/a.jpg").constData(), latin1.constData()) == 0);
        QVERIFY(::rename((folder + "/b.jpg").constData(), broken.constData()) == 0);
        const auto removeAtEnd = qScopeGuard([&] {
            ::unlink(latin1.constData());
            ::unlink(broken.constData());
        });
        QCOMPARE(extract({ QStringLiteral("--output"), m_out->filePath(QStringLiteral("first")), QStringLiteral(".") }).code, 0);
        const QString x = QStringLiteral(CORVANE_EXTRACT);
        // In the command "$0" is the program and "$1" the output folder. The first share reads the
        // stored list, the second a fresh one through a pipe. The && stops at the first failure,
        // and the code is that of the last command, the second share.
        const Result listed = run(QStringLiteral("/bin/bash"),
            { QStringLiteral("-c"),
                QStringLiteral("\"$0\" --list-files -0 . > \"$1/list\" && \"$0\" --shard 1/2 --files-from \"$1/list\" -0 "
                               "--output \"$1/shares\" && \"$0\" --list-files -0 . | \"$0\" --shard 2/2 --files-from - -0 "
                               "--output \"$1/shares\""),
                x, m_out->path() },
            m_work->path());
        QCOMPARE(listed.code, 0);
        // Each of the five names ends in a NUL, the last one too, so the count of NULs is the
        // count of files.
        QCOMPARE(readAll(m_out->filePath(QStringLiteral("list"))).count('\0'), 5);
        QVERIFY(readAll(m_out->filePath(QStringLiteral("list"))).contains(broken + '\0'));
        // One name per line cannot hold the name with a line break: it is named, not lost.
        const Result perLine = extract({ QStringLiteral("--list-files"), QStringLiteral(".") });
        QCOMPARE(perLine.code, 1);
        // Four of the five names can stand on a line of their own. The fifth is reported on the
        // error stream and turns the code to 1, so that a script cannot take the list for
        // complete.
        QCOMPARE(perLine.out.count('\n'), 4);
        QVERIFY2(perLine.err.contains("line\\x0abreak.jpg: a name with a line break cannot be listed one per line: use -0"), perLine.err);

        const Result merged = extract({ QStringLiteral("--merge"), QStringLiteral("--output"), m_out->filePath(QStringLiteral("merged")),
            m_out->filePath(QStringLiteral("shares/extraction.1-of-2.jsonl")),
            m_out->filePath(QStringLiteral("shares/extraction.2-of-2.jsonl")) });
        QCOMPARE(merged.code, 0);
        QCOMPARE(extract({ QStringLiteral("--output"), m_out->filePath(QStringLiteral("single")), QStringLiteral(".") }).code, 0);
        const QByteArray text = readAll(m_out->filePath(QStringLiteral("merged/extraction.txt")));
        // Both texts come from the same files at the same paths, so they must agree byte for byte,
        // the order of the files included.
        QCOMPARE(text, readAll(m_out->filePath(QStringLiteral("single/extraction.txt"))));
        // Four and not five, because the first heading opens the file and has no line break before
        // it.
        QCOMPARE(text.count("\r\nFile: "), 4);
        QVERIFY(text.contains("/lat\xe9.jpg\r\n"));
        // In the heading a line break within a name is written as a dot; as it stands it would
        // split the heading in two.
        QVERIFY(text.contains("/line.break.jpg\r\n"));
    }

    void aShareOfNoFilesSaysSo()
    {
        // More shares than files: the empty ones are written all the same, and merged.
        QVERIFY(QFile::copy(testData(QStringLiteral("lens.jpg")), m_work->filePath(QStringLiteral("lens.jpg"))));
        QStringList shares;
        // One file in three shares: the last share gets it and the first two are empty, which is
        // no error, as the code 0 shows.
        for (int k = 1; k <= 3; ++k) {
            QCOMPARE(extract({ QStringLiteral("--shard"), QStringLiteral("%1/3").arg(k), QStringLiteral("--output"),
                         m_out->path(), QStringLiteral("lens.jpg") })
                         .code,
                0);
            shares.append(m_out->filePath(QStringLiteral("extraction.%1-of-3.jsonl").arg(k)));
        }
        // (its own line and the digest; one file's line more in the third)
        QCOMPARE(readAll(shares[0]).count('\n'), 2);
        QCOMPARE(readAll(shares[2]).count('\n'), 3);
        const Result merged = extract(QStringList { QStringLiteral("--merge"), QStringLiteral("--output"), m_out->path() } + shares);
        QCOMPARE(merged.code, 0);
        const QByteArray text = readAll(m_out->filePath(QStringLiteral("extraction.txt")));
        // The one file must appear once, and its fields must follow the heading directly, with
        // nothing written for the two empty shares.
        QCOMPARE(text.count("File: "), 1);
        QVERIFY(text.contains("/lens.jpg\r\nFile Name "));
    }

    // out has to begin the standard output and err has to occur in the error stream; an empty
    // value asks nothing of its stream. Only the start of the version's line is given, so a new
    // version does not break the row.
    void windowProgramArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        // Answered without a window; an option that is not one is refused, never listed.
        QTest::newRow("--help") << QStringList { "--help" } << 0 << QByteArray("Usage: corvane [--] [PATH...]\n") << QByteArray();
        QTest::newRow("-h") << QStringList { "-h", "a.jpg" } << 0 << QByteArray("Usage: corvane [--] [PATH...]\n") << QByteArray();
        QTest::newRow("--version") << QStringList { "--version" } << 0 << QByteArray("corvane ") << QByteArray();
        // Refused with 2 although a file comes before it: the arguments are checked as a whole
        // before anything else is done.
        QTest::newRow("unknown option") << QStringList { "a.jpg", "--bogus" } << 2 << QByteArray()
                                        << QByteArray("corvane: unknown option --bogus\nUsage: corvane");
    }

    void windowProgramArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        // Lets the window program start where there is no display, as on a build machine.
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const Result r = run(QStringLiteral(CORVANE_WINDOW), args, m_work->path());
        QCOMPARE(r.code, code);
        QVERIFY2(r.out.startsWith(out), r.out);
        QVERIFY2(r.err.contains(err), r.err);
    }

    // Three codes are told apart: 2 for arguments that make no sense, 1 for a run that could not
    // do all it was asked or wrote nothing, and 0 for a run that read every file.
    void exitCodesTellTheTruth_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("said");
        const QString lens = testData(QStringLiteral("lens.jpg"));
        QTest::newRow("empty output folder") << QStringList { "--output", "", lens } << 2 << QByteArray("--output needs a folder");
        // 2147484 seconds are 2,147,484,000 milliseconds, just more than a 32-bit int can hold;
        // one second less would still fit.
        QTest::newRow("time limit too large") << QStringList { "--timeout", "2147484", lens } << 2 << QByteArray("--timeout takes");
        QTest::newRow("too many jobs") << QStringList { "--jobs", "65", lens } << 2 << QByteArray("--jobs takes");
        QTest::newRow("no jobs") << QStringList { "--jobs", "0", lens } << 2 << QByteArray("--jobs takes a number of sessions from 1 to 64");
        QTest::newRow("share beyond the shares") << QStringList { "--shard", "5/4", lens } << 2 << QByteArray("--shard takes K/N");
        QTest::newRow("share 0") << QStringList { "--shard", "0/4", lens } << 2 << QByteArray("--shard takes K/N");
        QTest::newRow("share as text") << QStringList { "--shard", "1/2", "--format", "text", lens } << 2
                                       << QByteArray("--shard writes JSON Lines");
        QTest::newRow("merge with sessions") << QStringList { "--merge", "--jobs", "2", lens } << 2
                                             << QByteArray("--merge reads no file: --jobs does not go with it");
        QTest::newRow("merge of no share") << QStringList { "--merge" } << 2 << QByteArray("no SHARE given");
        QTest::newRow("path that does not exist")
            << QStringList { "missing.jpg", lens } << 1 << QByteArray("missing.jpg: no such file or folder");
        // "." is the empty output folder here, since the test starts its runs there, so no file
        // can match.
        QTest::newRow("no files") << QStringList { "--ext", "nothing", "." } << 1 << QByteArray("nothing was written");
        QTest::newRow("no filter fields") << QStringList { "--filter", "", lens } << 1 << QByteArray("nothing was written");
        // A whole day and 64 sessions are still accepted, 64 being the most that --jobs takes.
        QTest::newRow("every file read") << QStringList { "--timeout", "86400", "--jobs", "64", lens } << 0 << QByteArray();
    }

    void exitCodesTellTheTruth()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QByteArray, said);
        // Started in the output folder and mostly without --output: the last check finds
        // extraction.txt there, so the current folder is where a run writes unless told otherwise.
        const Result r = extract(args, m_out->path());
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(said), r.err);
        // Lines on a terminal or a pipe end in LF alone; only files keep CR LF.
        QVERIFY(!r.out.contains('\r'));
        QVERIFY(!r.err.contains('\r'));
        if (code == 0)
            QVERIFY(readAll(m_out->filePath(QStringLiteral("extraction.txt"))).contains("Lens Model"));
    }

private:
    // Starts a program with the row's environment and waits for it to end. Both streams are read
    // after the end, from what QProcess has gathered meanwhile.
    Result run(const QString& program, const QStringList& args, const QString& folder)
    {
        QProcess process;
        process.setProcessEnvironment(m_env);
        process.setWorkingDirectory(folder);
        process.start(program, args);
        Result r;
        // False when the program could not be started as well as after 60 seconds. The default
        // Result with its -1 goes back, and a process still running is killed when the QProcess
        // object goes out of scope.
        if (!process.waitForFinished(60000))
            return r;
        // The exit code means nothing after a crash, so -1 stands for that too.
        r.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        r.out = process.readAllStandardOutput();
        r.err = process.readAllStandardError();
        return r;
    }

    // Starts a run over first.jpg and stuck.jpg, one file at a time, whose tool never
    // finishes the second: `program` with `leading` before the run's own arguments.
    void startStuckRun(QProcess& process, const QString& program, const QStringList& leading)
    {
        QVERIFY(QFile::copy(testData(QStringLiteral("lens.jpg")), m_work->filePath(QStringLiteral("first.jpg"))));
        QVERIFY(QFile::copy(testData(QStringLiteral("lens.jpg")), m_work->filePath(QStringLiteral("stuck.jpg"))));
        // Changes m_env for the rest of the row: a run started later through extract() would get
        // the fake tool as well. init() undoes it for the next one.
        m_env.insert(QStringLiteral("CORVANE_EXIFTOOL"), QStringLiteral(FAKE_TOOL));
        m_env.insert(QStringLiteral("FAKE_TOOL_HANG"), QStringLiteral("stuck"));
        process.setProcessEnvironment(m_env);
        process.setWorkingDirectory(m_work->path());
        // With a single session the files are read in the order given, so once the output of
        // first.jpg exists the tool can only be busy with stuck.jpg. --per-file is what makes that
        // output appear before the run is over.
        process.start(program,
            leading
                + QStringList { QStringLiteral("--per-file"), QStringLiteral("--jobs"), QStringLiteral("1"),
                    QStringLiteral("--output"), m_out->path(), QStringLiteral("first.jpg"), QStringLiteral("stuck.jpg") });
        QVERIFY(process.waitForStarted());
    }

    // An empty folder stands for the work folder, which a default argument cannot name because it
    // is a member.
    Result extract(const QStringList& args, const QString& folder = QString())
    {
        return run(QStringLiteral(CORVANE_EXTRACT), args, folder.isEmpty() ? m_work->path() : folder);
    }

    PrivateTemp m_temp;
    std::unique_ptr<QTemporaryDir> m_work;
    // Made by makeShares() for the first merge row and, unlike the other folders, not replaced by
    // init(). It is removed with the test object.
    std::unique_ptr<QTemporaryDir> m_shares; // the merge's shares, read once
    std::unique_ptr<QTemporaryDir> m_out;
    // The environment of the next run: built by init(), changed by tests before they start a run.
    QProcessEnvironment m_env;
};

// A main without a GUI: the tests themselves need no display, and the window program is started as
// a process of its own.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
