/*
 * Checks the store that keeps ExifTool's reports between runs, and the values that decide whether
 * a kept report still holds. A report is filed under a key made of a path, the tool's identity and
 * the file's numbers, and comes back only when all of them agree. Many slots open a store, let it
 * close and open it again, so that what they read has been through the file. The later slots cover
 * the size limit, the file system types, the tool's identity and the times shown for files, some
 * of them against the installed ExifTool.
 */
#include "engine/base/paths.h"
#include "engine/exiftool/reportstore.h"
#include "engine/exiftool/storedreports.h"
#include "engine/exiftool/toolidentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

using namespace corvane;

namespace {

// Keys made here differ in their path alone. The tool part has 32 bytes, the length toolIdentity
// gives, and the numbers are small, fixed and distinct.
ReportKey keyOf(const QByteArray& path)
{
    return { path, QByteArray(32, 't'), 1, 2, 3, 4, 5 };
}

// The second line sets the report's size: the slot on the limit asks for 20000 characters to fill
// a store with few reports.
QStringList linesOf(const QByteArray& path, int bytes = 40)
{
    return { QStringLiteral("File Name                       : %1").arg(QString::fromUtf8(path)),
        QStringLiteral("Comment                         : ") + QString(bytes, u'x') };
}

// A file that cannot be opened gives a marker instead of empty bytes, so a missing file and an
// empty one compare as different.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Runs SQL on a database of the test's own making, as another program would.
void execute(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char* error = nullptr;
    // SQLite allocates the message and leaves the caller to free it, so it is copied into a
    // QString first. The check comes last because a failing QVERIFY2 returns at once, which would
    // skip the free and the close.
    const int result = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    const QString said = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(result == SQLITE_OK, qPrintable(said));
}

// Sets the process's time zone for what it calls, and back when it goes.
class TimeZone {
public:
    explicit TimeZone(const QByteArray& zone)
        : m_old(qgetenv("TZ"))
        , m_had(qEnvironmentVariableIsSet("TZ"))
    {
        // tzset makes the C library read TZ again; without it, time functions could go on using
        // the zone they had read before.
        qputenv("TZ", zone);
        ::tzset();
    }
    // Restores the variable as it was found, so the next slot or data row starts in the original
    // zone.
    ~TimeZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    QByteArray m_old;
    // Kept apart from the old value because an unset TZ and an empty one differ: unset means the
    // system's zone, empty means UTC.
    bool m_had;
};

} // namespace

class TestReportStore : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and data row, so none of them runs without the
    // shared folder.
    void init() { QVERIFY(m_dir.isValid()); }

    void findsOnlyUnderTheWholeKey_data()
    {
        QTest::addColumn<int>("part");
        // The position of a name is the part number that the switch in the test acts on, so the
        // two must stay in step.
        const char* names[] = { "same key", "path", "tool", "device", "inode", "size", "modified", "changed" };
        for (int part = 0; part < 8; ++part)
            QTest::newRow(names[part]) << part;
    }
    void findsOnlyUnderTheWholeKey()
    {
        QFETCH(int, part);
        const QString path = m_dir.filePath(QStringLiteral("key%1.sqlite").arg(part));
        const ReportKey kept = keyOf("/photos/a.jpg");
        {
            // The inner block closes this store before the second one opens, so the report has to
            // be found in the file and not in memory.
            ReportStore store(path, kDefaultStoreBytes);
            QVERIFY2(store.isOpen(), qPrintable(store.problem()));
            store.keep(kept, linesOf(kept.path));
        }
        ReportKey asked = kept;
        // Part 0 has no case and leaves the key as kept; it is the one row that must find the
        // report. The others change exactly one member.
        switch (part) {
        case 1: asked.path = "/photos/b.jpg"; break;
        case 2: asked.tool = QByteArray(32, 'u'); break;
        case 3: ++asked.device; break;
        case 4: ++asked.inode; break;
        case 5: ++asked.size; break;
        case 6: ++asked.modifiedNs; break;
        case 7: ++asked.changedNs; break;
        }
        ReportStore store(path, kDefaultStoreBytes);
        const std::optional<QStringList> found = store.find(asked);
        QCOMPARE(found.has_value(), part == 0);
        if (found)
            QCOMPARE(*found, linesOf(kept.path));
        // Finding nothing is an ordinary answer, not a problem to tell the user about.
        QVERIFY2(store.problem().isEmpty(), qPrintable(store.problem()));
    }

    // Within one day, the store lets go of the reports used least recently, never one
    // the current run used or kept, and says when a run's reports did not all fit.
    void keepsWhatWasUsedLast()
    {
        const QString path = m_dir.filePath(QStringLiteral("recent.sqlite"));
        const int reportBytes = 20000;
        // 20 reports of 20000 bytes make 400000, against a limit of 240000, so a run over all of
        // them cannot keep everything.
        const qint64 limit = 12 * reportBytes; // some ten reports with the store's own pages
        const auto name = [](int k) { return QByteArray("/photos/") + QByteArray::number(k) + ".jpg"; };
        // Stands for one run of the program: it opens a store of its own, looks each file up, and
        // keeps a report for those not found. It counts the hits and returns what the store has to
        // say.
        const auto runOver = [&](int from, int to, int* found) {
            ReportStore store(path, limit);
            *found = 0;
            for (int k = from; k < to; ++k) {
                if (store.find(keyOf(name(k))))
                    ++*found;
                else
                    store.keep(keyOf(name(k)), linesOf(name(k), reportBytes));
                store.flush(); // as a long run writes as it goes
            }
            return store.problem();
        };
        int found = 0;
        // The store starts empty, so nothing is found, and the reports that did not fit must be
        // named in the message.
        const QString first = runOver(0, 20, &found);
        QCOMPARE(found, 0);
        QVERIFY2(first.contains(QStringLiteral("report(s) of this run were not kept")) && first.contains(u"MiB"),
            qPrintable(first));
        // Runs over the whole collection, one after another: each takes from the store
        // what the last one kept, rather than emptying it.
        for (int run = 0; run < 2; ++run) {
            runOver(0, 20, &found);
            // Twelve reports would fill the limit by themselves; eight leaves room for the store's
            // own pages. A store that dropped old reports to make room for each new one would find
            // none here, as every file would be gone before its turn.
            QVERIFY2(found >= 8, qPrintable(QString::number(found)));
        }
        // A run over other files makes room for them with what was used longest ago.
        runOver(0, 4, &found);
        // Four other files beside 0 to 3 make eight reports, which fit, so what gives way is the
        // rest of the collection, used longer ago.
        runOver(100, 104, &found);
        runOver(0, 4, &found);
        QCOMPARE(found, 4);
        // Six more reports beside 0 to 3 make ten. Files 100 to 103 were used before the last run
        // over 0 to 3, so they go first.
        runOver(200, 206, &found);
        runOver(0, 4, &found);
        QCOMPARE(found, 4);
        runOver(200, 206, &found);
        QCOMPARE(found, 6);
        // The file may pass the limit by a little, here four reports or 80000 bytes, but must not
        // grow with each run.
        QVERIFY(QFileInfo(path).size() <= limit + 4 * reportBytes);
    }

    // Anything but a store of reports, or a store others could reach, is refused with
    // its reason and left exactly as it was.
    void refusesWhatIsNotItsOwn_data()
    {
        QTest::addColumn<QString>("make");
        QTest::addColumn<QString>("said");
        QTest::newRow("another database") << "database" << "another database";
        QTest::newRow("the database form's output") << "extraction" << "another database";
        QTest::newRow("a text file") << "text" << "not a store of reports";
        QTest::newRow("a store by two names") << "hardlink" << "more than one name";
        QTest::newRow("a folder others write to") << "openfolder" << "its folder can be written by other users";
        QTest::newRow("a log others write to") << "openlog" << "-wal beside it can be written by other users";
        // Giving a file to another user takes root's rights, so the row exists only when the tests
        // run as root.
        if (::geteuid() == 0)
            QTest::newRow("another user's log") << "otherlog" << "-wal beside it belongs to another user";
    }
    void refusesWhatIsNotItsOwn()
    {
        QFETCH(QString, make);
        QFETCH(QString, said);
        // Each row gets a fresh folder, as one of them changes the folder's own permissions and
        // would spoil the rows after it.
        QTemporaryDir folder(m_dir.filePath(QStringLiteral("refused-XXXXXX")));
        const QString path = folder.filePath(QStringLiteral("reports.sqlite"));
        if (make == u"database") {
            execute(path, "CREATE TABLE photos (name TEXT); INSERT INTO photos VALUES ('a.jpg')");
        } else if (make == u"extraction") {
            // The version number is the same 1 that the first schema of the store carries, so that
            // number alone must not make this file pass for a store.
            execute(path, "CREATE TABLE files (path TEXT); PRAGMA user_version = 1");
        } else if (make == u"text") {
            QFile text(path);
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("my notes\n");
        } else {
            { ReportStore made(path, kDefaultStoreBytes); }
            // By now a genuine store has been made and closed. Each branch changes one thing
            // around it, so the refusal cannot come from its contents.
            if (make == u"hardlink")
                QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(path + QStringLiteral(".2")).constData()), 0);
            else if (make == u"openfolder")
                QCOMPARE(::chmod(QFile::encodeName(folder.path()).constData(), 0777), 0);
            else {
                QFile log(path + QStringLiteral("-wal"));
                QVERIFY(log.open(QIODevice::WriteOnly));
                log.close();
                // The mode is set explicitly because the one given at creation is narrowed by the
                // process's umask.
                QCOMPARE(::chmod(QFile::encodeName(log.fileName()).constData(), 0666), 0);
                // The log stays writable by others here as well, yet the reason expected is its
                // owner.
                if (make == u"otherlog")
                    QCOMPARE(::chown(QFile::encodeName(log.fileName()).constData(), 65534, 65534), 0);
            }
        }
        const QByteArray before = bytesOf(path);
        // Where there is no log, this holds the marker from bytesOf, so a log left behind by the
        // refused store would show up in the comparison below.
        const QByteArray logBefore = bytesOf(path + QStringLiteral("-wal"));
        {
            ReportStore store(path, kDefaultStoreBytes);
            QVERIFY(!store.isOpen());
            QVERIFY2(store.problem().startsWith(QStringLiteral("Earlier reports were not used (")) && store.problem().contains(said),
                qPrintable(store.problem()));
            // A refused store can still be called: find gives nothing and keep has no effect, so
            // callers need no check of their own.
            QVERIFY(!store.find(keyOf("/a.jpg")));
            store.keep(keyOf("/a.jpg"), linesOf("/a.jpg"));
        }
        // Compared after the block has closed the store, so anything written on closing would be
        // noticed too.
        QCOMPARE(bytesOf(path), before);
        QCOMPARE(bytesOf(path + QStringLiteral("-wal")), logBefore);
    }

    // A database that holds nothing yet, as a new store is for a moment while another run
    // makes it (its first page written, no table), is taken as an empty file is.
    void takesADatabaseBeingMade()
    {
        const QString path = m_dir.filePath(QStringLiteral("being-made.sqlite"));
        execute(path, "PRAGMA auto_vacuum=INCREMENTAL");
        QVERIFY(QFileInfo(path).size() > 0);
        ReportStore store(path, kDefaultStoreBytes);
        QVERIFY2(store.isOpen(), qPrintable(store.problem()));
        store.keep(keyOf("/a.jpg"), linesOf("/a.jpg"));
        store.flush();
        QCOMPARE(store.find(keyOf("/a.jpg")), std::optional<QStringList>(linesOf("/a.jpg")));
    }

    // A store of the first schema, which said nothing of what it is in its header, is
    // taken to the current one; its reports, kept under a key without ExifTool's
    // library, go.
    void upgradesTheFirstSchema()
    {
        const QString path = m_dir.filePath(QStringLiteral("first.sqlite"));
        // Builds the old layout by hand, with one row whose numbers are the 1 to 5 that keyOf
        // uses. The row must still not be found after the upgrade.
        execute(path, "PRAGMA auto_vacuum=INCREMENTAL; CREATE TABLE report (path BLOB NOT NULL, tool BLOB NOT NULL, "
                      "device INTEGER NOT NULL, inode INTEGER NOT NULL, size INTEGER NOT NULL, modified INTEGER NOT NULL, "
                      "changed INTEGER NOT NULL, lines BLOB NOT NULL, sum BLOB NOT NULL, used INTEGER NOT NULL, "
                      "UNIQUE (path, tool)); CREATE INDEX report_used ON report (used); "
                      "INSERT INTO report VALUES (x'2f612e6a7067', x'74', 1, 2, 3, 4, 5, x'310a780a', x'00', 0); "
                      "PRAGMA user_version=1; PRAGMA journal_mode=WAL");
        const ReportKey key = keyOf("/a.jpg");
        {
            ReportStore store(path, kDefaultStoreBytes);
            QVERIFY2(store.isOpen(), qPrintable(store.problem()));
            QVERIFY(!store.find(key));
            store.keep(key, linesOf(key.path));
        }
        // Opening the file a second time shows that the upgrade lasted and that reports kept after
        // it are not dropped again.
        ReportStore store(path, kDefaultStoreBytes);
        QCOMPARE(store.find(key), std::optional<QStringList>(linesOf(key.path)));
        execute(path, "SELECT 1"); // (another program can still read it)
    }

    void limit_data()
    {
        QTest::addColumn<QByteArray>("set");
        QTest::addColumn<qint64>("bytes");
        QTest::newRow("unset") << QByteArray() << kDefaultStoreBytes;
        // Zero is a valid setting and gives a limit of zero; it does not fall back to the default
        // as a negative number does.
        QTest::newRow("nothing") << QByteArray("0") << qint64(0);
        QTest::newRow("2 MiB") << QByteArray("2") << (qint64(2) << 20);
        // The setting counts MiB: 8796093022208 is 2^43, and times 2^20 that is 2^63, one more
        // than a qint64 holds. The limit stops at the largest value instead of wrapping to a
        // negative one.
        QTest::newRow("past 2^63 bytes") << QByteArray("8796093022208") << std::numeric_limits<qint64>::max();
        QTest::newRow("negative") << QByteArray("-1") << kDefaultStoreBytes;
        QTest::newRow("not a number") << QByteArray("lots") << kDefaultStoreBytes;
    }
    void limit()
    {
        QFETCH(QByteArray, set);
        QFETCH(qint64, bytes);
        // A null array stands for a variable that is not set, which no value put into the
        // environment could express.
        if (set.isNull())
            qunsetenv("CORVANE_REPORTS_LIMIT");
        else
            qputenv("CORVANE_REPORTS_LIMIT", set);
        QCOMPARE(reportStoreLimit(), bytes);
        // The environment belongs to the whole process, so the setting is taken out again before
        // other slots run.
        qunsetenv("CORVANE_REPORTS_LIMIT");
    }

    void sharedFileSystems_data()
    {
        // These are the type numbers statfs reports on Linux. Some, such as 0xFF534D42, do not fit
        // a signed 32-bit integer, so the column is 64 bits wide to keep them positive.
        QTest::addColumn<qint64>("type");
        QTest::addColumn<bool>("shared");
        QTest::newRow("ext4") << qint64(0xEF53) << false;
        QTest::newRow("xfs") << qint64(0x58465342) << false;
        QTest::newRow("btrfs") << qint64(0x9123683E) << false;
        QTest::newRow("tmpfs") << qint64(0x01021994) << false;
        QTest::newRow("nfs") << qint64(0x6969) << true;
        QTest::newRow("cifs") << qint64(0xFF534D42) << true;
        QTest::newRow("smb2") << qint64(0xFE534D42) << true;
        QTest::newRow("lustre") << qint64(0x0BD00BD0) << true;
        QTest::newRow("gpfs") << qint64(0x47504653) << true;
        QTest::newRow("beegfs") << qint64(0x19830326) << true;
        QTest::newRow("cephfs") << qint64(0x00C36400) << true;
        // The FUSE number does not tell what lies behind the mount, which may well be a network,
        // so it counts as shared.
        QTest::newRow("fuse") << qint64(0x65735546) << true;
    }
    void sharedFileSystems()
    {
        QFETCH(qint64, type);
        QFETCH(bool, shared);
        QCOMPARE(isSharedFileSystemType(type), shared);
    }

    // The identity changes with every part of what decides a report, and with nothing
    // else.
    void identityFollowsTheLibrary()
    {
        const QString installed = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
        if (installed.isEmpty())
            QSKIP("no ExifTool on PATH");
        ToolIdentityParts parts { installed, bytesOf(installed), QByteArray("# configuration\n"),
            QProcessEnvironment::systemEnvironment() };
        // A module path or zone set on the machine running the test would otherwise enter the
        // first identity. Both are fixed here so that each later step changes one known thing.
        parts.environment.remove(QStringLiteral("PERL5LIB"));
        parts.environment.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Amsterdam"));
        const QByteArray plain = toolIdentity(parts);
        QCOMPARE(plain.size(), 32);
        QCOMPARE(toolIdentity(parts), plain);

        // A library of the user's own, first on Perl's module path, holding one module.
        const QString library = m_dir.filePath(QStringLiteral("lib"));
        // Perl looks for Image::ExifTool::PNG under this folder layout, so the module here takes
        // the place of the installed one once PERL5LIB names the library.
        QVERIFY(QDir().mkpath(library + QStringLiteral("/Image/ExifTool")));
        const QString module = library + QStringLiteral("/Image/ExifTool/PNG.pm");
        QVERIFY(QFile::copy(QStringLiteral("/usr/share/perl5/Image/ExifTool/PNG.pm"), module)
            || QFile(module).open(QIODevice::WriteOnly));
        parts.environment.insert(QStringLiteral("PERL5LIB"), library);
        const QByteArray withLibrary = toolIdentity(parts);
        QVERIFY(withLibrary != plain);
        QCOMPARE(toolIdentity(parts), withLibrary);

        // The module edited, its size and time as they were.
        const QByteArray bytes = bytesOf(module);
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(module).constData(), &before), 0);
        {
            // ReadWrite does not truncate, so the byte written replaces the first one and the file
            // keeps its length.
            QFile file(module);
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.write(QByteArray(bytes.size() ? 1 : 0, '#'));
        }
        // With size and modification time as before, an identity made from those two would miss
        // the edit.
        const struct timespec times[2] = { before.st_atim, before.st_mtim };
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(module).constData(), times, 0), 0);
        const QByteArray edited = toolIdentity(parts);
        QVERIFY(edited != withLibrary);

        parts.environment.insert(QStringLiteral("TZ"), QStringLiteral("Asia/Kathmandu"));
        QVERIFY(toolIdentity(parts) != edited);
        parts.environment.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Amsterdam"));
        // Going back to the first zone gives the earlier identity again, so the result depends on
        // the parts and not on the calls made before.
        QCOMPARE(toolIdentity(parts), edited);
        QCOMPARE(shortIdentity(edited).size(), 16);
    }

    // The user's configuration decides the reports, and so does every file it loads.
    void identityFollowsTheUserConfiguration()
    {
        const QString installed = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
        if (installed.isEmpty())
            QSKIP("no ExifTool on PATH");
        const QString home = m_dir.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home));
        const QString helper = home + QStringLiteral("/my-tags.pl");
        const auto write = [](const QString& path, const QByteArray& text) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(text);
        };
        write(helper, "1;\n");
        // The environment is copied here, before EXIFTOOL_HOME is set, and stays constant. The
        // change seen below therefore has to come from the process's own environment and the files
        // it leads to.
        const ToolIdentityParts parts { installed, bytesOf(installed), QByteArray(), QProcessEnvironment::systemEnvironment() };
        const QByteArray without = toolIdentity(parts);
        qputenv("EXIFTOOL_HOME", QFile::encodeName(home));
        // A failing check returns from the slot early; the guard takes the variable out in that
        // case too.
        const auto restore = qScopeGuard([] { qunsetenv("EXIFTOOL_HOME"); });
        // The helper is named by its full path, so Perl loads it without searching its module
        // path. Both files end in "1;" because Perl expects a true value from a file it requires.
        write(home + QStringLiteral("/.ExifTool_config"), "require '" + QFile::encodeName(helper) + "';\n1;\n");
        const QByteArray with = toolIdentity(parts);
        QVERIFY(with != without);
        QCOMPARE(toolIdentity(parts), with);
        write(helper, "our $changed = 1;\n1;\n"); // the configuration as it was, a file it loads changed
        QVERIFY(toolIdentity(parts) != with);
    }

    // A tool that is no Perl script (a stand-in, a compiled program) is known by its bytes:
    // its identity is never empty, and follows them.
    void identityOfAToolThatIsNoPerlScript()
    {
        // The path names one program and the bytes are those of another, so a change in the
        // identity below can only come from the bytes.
        ToolIdentityParts parts { QStringLiteral("/bin/true"), QByteArray("#!/bin/sh\necho 12.57\n"), QByteArray(),
            QProcessEnvironment::systemEnvironment() };
        const QByteArray script = toolIdentity(parts);
        QCOMPARE(script.size(), 32);
        // The literal is split because E is a hexadecimal digit: written together, it would be
        // read as part of the \x escape.
        parts.tool = QByteArray("\x7f" "ELF", 4);
        const QByteArray program = toolIdentity(parts);
        QCOMPARE(program.size(), 32);
        QVERIFY(program != script);
    }

    // A file's date as ExifTool shows it, in zones whose offset had seconds.
    void fileTimesAsExifToolShowsThem_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<qint64>("seconds");
        // 1920: Amsterdam at +01:19:32, Monrovia at -00:44:30; seconds either side of the
        // minute the offset's seconds move the clock past.
        for (const char* zone : { "Europe/Amsterdam", "Africa/Monrovia", "Asia/Kathmandu", "UTC" }) {
            // The first value falls on second 20 of its UTC minute, and Amsterdam's extra 32 make
            // 52, still the same minute. The third falls on second 30 and reaches 62, so the clock
            // shows the next minute. The last value is from 2023, when these offsets were whole
            // minutes.
            for (const qint64 seconds : { -1570000000LL, -1570000020LL, -1570000050LL, -1569999990LL, 1700000000LL })
                QTest::addRow("%s %lld", zone, seconds) << QByteArray(zone) << seconds;
        }
    }
    void fileTimesAsExifToolShowsThem()
    {
        QFETCH(QByteArray, zone);
        QFETCH(qint64, seconds);
        if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
            QSKIP("no ExifTool on PATH");
        const QString file = m_dir.filePath(QStringLiteral("old.txt"));
        QFile(file).open(QIODevice::WriteOnly);
        // Access and modification time are both set, after the file is made, since creating it
        // stamps it with the present.
        const struct timespec times[2] = { { std::time_t(seconds), 0 }, { std::time_t(seconds), 0 } };
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The tool gets the zone through its own environment; this process takes it on only
        // afterwards, for the comparison.
        environment.insert(QStringLiteral("TZ"), QString::fromLatin1(zone));
        tool.setProcessEnvironment(environment);
        // With -s3 ExifTool prints the bare value without the tag's name, so the output can be
        // compared as it is.
        tool.start(QStringLiteral("exiftool"), { QStringLiteral("-s3"), QStringLiteral("-FileModifyDate"), file });
        QVERIFY(tool.waitForFinished(-1));
        const QString shown = QString::fromLatin1(tool.readAllStandardOutput()).trimmed();
        TimeZone local(zone);
        // The function takes nanoseconds. Even the 1920 values, about -1.57e18 after the
        // multiplication, stay well inside 64 bits.
        QCOMPARE(exifToolFileTime(seconds * 1000000000LL), shown);
    }

private:
    // Shared by all slots, so the files and folders they make in it have different names.
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestReportStore)
#include "tst_reportstore.moc"
