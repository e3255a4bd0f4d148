#include "engine/exiftool/reportstore.h"

#include "engine/base/localtext.h"
#include "engine/base/paths.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace corvane {

namespace {

// The schema this Corvane writes; a store of a higher one is left alone.
constexpr int kSchema = 2;
// What a store of reports says it is in its header ("CrvR"); a database that says
// otherwise is not touched.
constexpr qint64 kApplicationId = 0x43727652;
// What is pending is written at least this often, so a long run keeps its reports as
// it goes, and in transactions short enough for another run to write between them.
constexpr qsizetype kPendingCount = 256;
constexpr qint64 kPendingBytes = 8 << 20;
// How long a write waits for another run's transaction.
constexpr int kBusyMilliseconds = 10000;
// How often a change of the journal mode that another run's turned away is asked again.
constexpr int kJournalRetryMilliseconds = 20;
// What a kept report takes in the store beside its lines and its key's bytes (the
// row, its place in two indexes, the checksum), as the room it needs is judged.
constexpr qint64 kRowBytes = 96;

// The parts of a report's key, in the order of ReportKey. The table's columns, the
// look-up, the insert and its binds are all made from this list.
struct KeyColumn {
    const char* name;
    QByteArray ReportKey::*bytes;
    qint64 ReportKey::*number;
};
const KeyColumn kKeyColumns[] = {
    { "path", &ReportKey::path, nullptr },
    { "tool", &ReportKey::tool, nullptr },
    { "device", nullptr, &ReportKey::device },
    { "inode", nullptr, &ReportKey::inode },
    { "size", nullptr, &ReportKey::size },
    { "modified", nullptr, &ReportKey::modifiedNs },
    { "changed", nullptr, &ReportKey::changedNs },
};
// A file has one report for each tool: the first parts find it, the others must match.
constexpr int kFindingColumns = 2;
constexpr int kKeyColumnCount = int(std::size(kKeyColumns));

// "path, tool, ..." with each name put in `shape` at %1.
QByteArray keyColumns(const char* shape, int from = 0)
{
    QStringList parts;
    for (int k = from; k < kKeyColumnCount; ++k)
        parts.append(QString::fromLatin1(shape).arg(QLatin1String(kKeyColumns[k].name)));
    return parts.join(QStringLiteral(", ")).toLatin1();
}

// "path, tool": the parts a report is found by.
QByteArray findingColumns()
{
    return keyColumns("%1").split(',').mid(0, kFindingColumns).join(',');
}

QByteArray reportTable()
{
    QStringList columns { QStringLiteral("id INTEGER PRIMARY KEY") };
    for (const KeyColumn& column : kKeyColumns)
        columns.append(QStringLiteral("%1 %2 NOT NULL").arg(QLatin1String(column.name), column.bytes ? u"BLOB" : u"INTEGER"));
    columns << QStringLiteral("bytes INTEGER NOT NULL") << QStringLiteral("used INTEGER NOT NULL")
            << QStringLiteral("UNIQUE (%1)").arg(QString::fromLatin1(findingColumns()));
    return "CREATE TABLE report (" + columns.join(QStringLiteral(", ")).toLatin1() + ")";
}

// The look-up: the row's id and last use, its whole key, its lines and their checksum.
QByteArray findStatement()
{
    QByteArray where;
    for (int k = 0; k < kFindingColumns; ++k)
        where += QByteArray(k ? " AND " : "") + kKeyColumns[k].name + " = ?" + QByteArray::number(k + 1);
    return "SELECT report.id, used, " + keyColumns("%1") + ", lines, sum FROM report JOIN report_lines ON "
           "report_lines.id = report.id WHERE " + where;
}
constexpr int kFoundKey = 2;                        // the first column of the key found
constexpr int kFoundLines = kFoundKey + kKeyColumnCount;

// The insert of a report's row, or the update of the row of its path and tool: the
// key's parts bound from 1, then its bytes and its run of use.
QByteArray putStatement()
{
    QByteArray places;
    for (int k = 1; k <= kKeyColumnCount + 2; ++k)
        places += (k > 1 ? ", ?" : "?") + QByteArray::number(k);
    return "INSERT INTO report (" + keyColumns("%1") + ", bytes, used) VALUES (" + places + ") ON CONFLICT ("
        + findingColumns() + ") DO UPDATE SET "
        + keyColumns("%1 = excluded.%1", kFindingColumns) + ", bytes = excluded.bytes, used = excluded.used RETURNING id";
}

// The store as this Corvane makes it.
QList<QByteArray> currentSchema()
{
    return {
        reportTable(),
        "CREATE INDEX report_used ON report (used)",
        // The lines apart from the key, so that noting a report's use rewrites its row alone.
        "CREATE TABLE report_lines (id INTEGER PRIMARY KEY, lines BLOB NOT NULL, sum BLOB NOT NULL)",
        "CREATE TRIGGER report_gone AFTER DELETE ON report BEGIN DELETE FROM report_lines WHERE id = old.id; END",
        // The number of the last run that opened the store.
        "CREATE TABLE runs (last INTEGER NOT NULL)",
        "INSERT INTO runs VALUES (0)",
    };
}

// The one table of the first schema, as it wrote it: a store whose header says nothing
// of what it is is taken for a store of that schema only when it holds just this.
constexpr char kFirstSchemaTable[] =
    "CREATE TABLE report (path BLOB NOT NULL, tool BLOB NOT NULL, device INTEGER NOT NULL, inode INTEGER NOT NULL, "
    "size INTEGER NOT NULL, modified INTEGER NOT NULL, changed INTEGER NOT NULL, lines BLOB NOT NULL, sum BLOB NOT "
    "NULL, used INTEGER NOT NULL, UNIQUE (path, tool))";

// What takes a store of schema k (from 1) to schema k + 1; a new store is made as the
// current schema at once.
QList<QList<QByteArray>> upgrades()
{
    // 1 -> 2: its reports were kept under a key that did not hold ExifTool's library,
    // so none of them can be trusted.
    return { QList<QByteArray> { "DROP TABLE report" } + currentSchema() };
}

} // namespace

// One prepared statement, finalized when it goes.
class ReportStore::Statement {
public:
    Statement(sqlite3* db, const QByteArray& sql)
    {
        m_ok = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &m_statement, nullptr) == SQLITE_OK;
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return m_ok; }
    void bind(int at, const QByteArray& bytes)
    {
        sqlite3_bind_blob64(m_statement, at, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
    }
    void bind(int at, qint64 value) { sqlite3_bind_int64(m_statement, at, value); }
    /// Binds the key's parts from 1 on, as the list declares them.
    void bindKey(const ReportKey& key, int parts = kKeyColumnCount)
    {
        for (int k = 0; k < parts; ++k) {
            const KeyColumn& column = kKeyColumns[k];
            if (column.bytes)
                bind(k + 1, key.*column.bytes);
            else
                bind(k + 1, key.*column.number);
        }
    }
    /// SQLITE_ROW, SQLITE_DONE or an error.
    int step() { return sqlite3_step(m_statement); }
    void reset()
    {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    QByteArray blob(int column) const
    {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
        return QByteArray(data, sqlite3_column_bytes(m_statement, column));
    }
    /// The key whose parts are the columns from `first` on.
    ReportKey key(int first) const
    {
        ReportKey key;
        for (int k = 0; k < kKeyColumnCount; ++k) {
            const KeyColumn& column = kKeyColumns[k];
            if (column.bytes)
                key.*column.bytes = blob(first + k);
            else
                key.*column.number = integer(first + k);
        }
        return key;
    }

private:
    sqlite3_stmt* m_statement = nullptr;
    bool m_ok = false;
};

namespace {

// A report as the store holds it: the number of lines, then each line's bytes as
// ExifTool printed them (a line never holds a line feed), one line feed after each.
QByteArray linesBlob(const QStringList& lines)
{
    return QByteArray::number(lines.size()) + '\n' + encodeLocal(lines.join(u'\n') + u'\n');
}

std::optional<QStringList> linesOf(const QByteArray& blob)
{
    const qsizetype counted = blob.indexOf('\n');
    bool ok = false;
    const qsizetype count = counted < 0 ? 0 : blob.left(counted).toLongLong(&ok);
    if (!ok || !blob.endsWith('\n'))
        return std::nullopt;
    QStringList lines;
    for (qsizetype start = counted + 1; start < blob.size();) {
        const qsizetype end = blob.indexOf('\n', start);
        lines.append(decodeLocal(QByteArrayView(blob).sliced(start, end - start)));
        start = end + 1;
    }
    if (lines.size() != count)
        return std::nullopt;
    return lines;
}

// A sum of a report's bytes that shows a report damaged in the store: one that does not
// match is read anew.
QByteArray checksum(const QByteArray& blob)
{
    // FNV-1a, 64 bits, eight bytes a step: quick, and the same in every run.
    quint64 sum = 14695981039346656037ULL;
    qsizetype at = 0;
    for (; at + 8 <= blob.size(); at += 8) {
        quint64 word;
        std::memcpy(&word, blob.constData() + at, 8);
        sum = (sum ^ word) * 1099511628211ULL;
    }
    for (; at < blob.size(); ++at)
        sum = (sum ^ quint8(blob[at])) * 1099511628211ULL;
    return QByteArray::number(sum, 16);
}

// The room a report is judged to take in the store.
qint64 roomOf(const ReportKey& key, const QByteArray& lines)
{
    return lines.size() + 2 * (key.path.size() + key.tool.size()) + kRowBytes;
}

// What SQLite said of the last failure; of a damaged store, what to do.
QString said(sqlite3* db)
{
    const QString what = QString::fromUtf8(sqlite3_errmsg(db));
    const int code = sqlite3_errcode(db) & 0xff;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB
        ? what + QStringLiteral("; delete it (it holds nothing but earlier reports) to start a new one")
        : what;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString mebibytes(qint64 bytes)
{
    return QString::number((bytes + (1 << 20) - 1) >> 20);
}

// Why a file of the store's (the store, its folder, its log) may not be trusted with
// this user's reports: not a plain file or folder, another user's, writable by others,
// or (a file) known by more than one name; empty when it may.
QString untrusted(const struct stat& status, bool folder)
{
    if (folder ? !S_ISDIR(status.st_mode) : !S_ISREG(status.st_mode))
        return folder ? QStringLiteral("is not a folder") : QStringLiteral("is not a file");
    if (status.st_uid != ::geteuid())
        return QStringLiteral("belongs to another user");
    if (status.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("can be written by other users");
    if (!folder && status.st_nlink != 1)
        return QStringLiteral("has more than one name (a hard link)");
    return {};
}

quint32 bigEndian32(const char* bytes)
{
    return quint32(quint8(bytes[0])) << 24 | quint32(quint8(bytes[1])) << 16 | quint32(quint8(bytes[2])) << 8
        | quint32(quint8(bytes[3]));
}

// What a file's first bytes say of it, read before SQLite opens it.
QString anotherDatabase()
{
    return QStringLiteral("it is another database than a store of reports, and is left as it is");
}

enum class Header { Empty, Store, FirstSchema, OtherDatabase, NotADatabase };

Header headerOf(int fd, qint64 size)
{
    if (size == 0)
        return Header::Empty;
    char header[100];
    if (size < qint64(sizeof header) || ::pread(fd, header, sizeof header, 0) != qint64(sizeof header)
        || std::memcmp(header, "SQLite format 3", 16) != 0)
        return Header::NotADatabase;
    const quint32 version = bigEndian32(header + 60);
    const quint32 application = bigEndian32(header + 68);
    if (application == kApplicationId)
        return Header::Store;
    // A database that holds nothing yet (no table, nothing set: its schema cookie 0), as
    // a store is for a moment while another run makes it, is as good as an empty file.
    if (application == 0 && version == 0 && bigEndian32(header + 40) == 0)
        return Header::Empty;
    // The first schema set no application id; a store it made and a later Corvane took
    // to the next may still show its header until its log is written back.
    return application == 0 && version == 1 ? Header::FirstSchema : Header::OtherDatabase;
}

qint64 pragmaInteger(sqlite3* db, const char* pragma, bool* ok = nullptr)
{
    sqlite3_stmt* statement = nullptr;
    qint64 value = 0;
    bool found = sqlite3_prepare_v2(db, pragma, -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW;
    if (found)
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    if (ok)
        *ok = found;
    return value;
}

// Whether the database is a store of reports this Corvane can use, asked through a
// connection that reads only (and so writes nothing back into it on closing): empty
// when it is, else why not. `newer` is set for a store of a later schema.
QString whyNotAStore(const QByteArray& native, bool& newer)
{
    sqlite3* db = nullptr;
    QString why;
    if (sqlite3_open_v2(native.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
        why = db ? said(db) : QStringLiteral("out of memory");
        sqlite3_close_v2(db);
        return why;
    }
    sqlite3_busy_timeout(db, kBusyMilliseconds);
    bool ok = false;
    const qint64 application = pragmaInteger(db, "PRAGMA application_id", &ok);
    const qint64 version = pragmaInteger(db, "PRAGMA user_version");
    if (!ok)
        why = said(db);
    else if (application == kApplicationId)
        newer = version > kSchema;
    else if (application != 0 || version != 1)
        why = anotherDatabase();
    else {
        // Of the first schema only if it holds just that schema's table.
        sqlite3_stmt* statement = nullptr;
        QList<QByteArray> objects;
        if (sqlite3_prepare_v2(db, "SELECT type || ' ' || name || ' ' || coalesce(sql, '') FROM sqlite_master",
                -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                objects.append(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
        std::sort(objects.begin(), objects.end());
        const QList<QByteArray> first { "index report_used CREATE INDEX report_used ON report (used)",
            "index sqlite_autoindex_report_1 ", QByteArray("table report ") + kFirstSchemaTable };
        if (objects != first)
            why = anotherDatabase();
    }
    sqlite3_close_v2(db);
    return why;
}

} // namespace

ReportStore::ReportStore(const QString& path, qint64 limitBytes)
    : m_path(path)
    , m_limit(limitBytes)
{
    open(path);
}

ReportStore::~ReportStore()
{
    if (!m_db)
        return;
    writePending();
    m_find.reset();
    trim();
    if (m_db)
        sqlite3_close_v2(m_db);
}

// The store is the user's own file in a folder only the user writes to, never a link,
// a file of several names or another user's, and neither are the logs SQLite keeps
// beside it: a link or a log planted at its names could lead the writes elsewhere or
// hand this user's reports to another, and another's file could give this user's runs
// reports of its making. A file that is not empty and not a store is never opened for
// writing.
void ReportStore::open(const QString& path)
{
    const auto refuse = [&](const QString& why) {
        m_problem = notUsed(why);
    };
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder))
            return refuse(QStringLiteral("its folder cannot be created"));
        ::chmod(nativePath(folder).constData(), 0700);
    }
    struct stat status {};
    if (::stat(nativePath(folder).constData(), &status) != 0)
        return refuse(systemError(errno));
    if (const QString why = untrusted(status, true); !why.isEmpty())
        return refuse(QStringLiteral("its folder %1").arg(why));
    const QByteArray native = nativePath(path);
    for (const char* log : { "-wal", "-shm", "-journal" }) {
        struct stat logStatus {};
        if (::lstat((native + log).constData(), &logStatus) == 0) {
            if (const QString why = untrusted(logStatus, false); !why.isEmpty())
                return refuse(QStringLiteral("the file %1 beside it %2").arg(withinLine(path + QLatin1String(log)), why));
        }
    }
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        return refuse(error == ELOOP ? QStringLiteral("a link stands at its name") : systemError(error));
    }
    const bool statted = ::fstat(fd, &status) == 0;
    const Header header = statted ? headerOf(fd, status.st_size) : Header::NotADatabase;
    ::close(fd);
    if (!statted)
        return refuse(systemError(errno));
    if (const QString why = untrusted(status, false); !why.isEmpty())
        return refuse(QStringLiteral("it %1").arg(why));
    if (header == Header::OtherDatabase)
        return refuse(anotherDatabase());
    if (header == Header::NotADatabase)
        return refuse(QStringLiteral("it is not a store of reports, and is left as it is (if it is where the reports "
                                     "were kept, delete it to start a new one)"));
    bool newer = false;
    if (header != Header::Empty) {
        if (const QString why = whyNotAStore(native, newer); !why.isEmpty())
            return refuse(why);
        if (newer)
            return refuse(QStringLiteral("a newer Corvane wrote it"));
    }
    if (sqlite3_open_v2(native.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
        const QString why = m_db ? said(m_db) : QStringLiteral("out of memory");
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return refuse(why);
    }
    sqlite3_busy_timeout(m_db, kBusyMilliseconds);
    if (!bringSchemaUpToDate())
        return;
    // A store is a cache: a commit need not wait for the disk (the file stays whole all
    // the same; a power cut may lose the last reports kept). A write-ahead log's index
    // lives in memory one machine shares, so on a file system machines share the store
    // keeps a rollback journal instead.
    struct statfs system {};
    const bool shared = ::statfs(nativePath(folder).constData(), &system) == 0 && isSharedFileSystemType(system.f_type);
    if (!(setJournalMode(shared ? "delete" : "wal") && exec("PRAGMA synchronous=NORMAL")))
        return fail(notUsed(said(m_db)));
}

// Two runs that open a new store at once may both ask for its journal mode to change,
// and SQLite then turns one away at once (or leaves the mode as it was) rather than have
// them wait on each other: the one turned away asks again, as long as a write would
// wait for another run.
bool ReportStore::setJournalMode(const char* mode)
{
    const QByteArray set = QByteArray("PRAGMA journal_mode=") + mode;
    for (int waited = 0;; waited += kJournalRetryMilliseconds) {
        int result = SQLITE_BUSY;
        {
            Statement change(m_db, set);
            if (!change.ok())
                return false;
            result = change.step();
            // (the mode the store is in afterwards)
            if (result == SQLITE_ROW && change.blob(0).toLower() == mode)
                return true;
        }
        if ((result != SQLITE_ROW && (sqlite3_errcode(m_db) & 0xff) != SQLITE_BUSY) || waited >= kBusyMilliseconds)
            return false;
        sqlite3_sleep(kJournalRetryMilliseconds);
    }
}

// Makes a new store, or takes an older one to the current schema, in one transaction.
bool ReportStore::bringSchemaUpToDate()
{
    bool ok = false;
    if (pragmaInteger(m_db, "PRAGMA user_version", &ok) == kSchema && ok)
        return true;
    // A new store frees the room of the reports it lets go; auto_vacuum is set before
    // the first table.
    exec("PRAGMA auto_vacuum=INCREMENTAL");
    if (!exec("BEGIN IMMEDIATE")) {
        fail(notUsed(said(m_db)));
        return false;
    }
    const qint64 schema = pragmaInteger(m_db, "PRAGMA user_version", &ok); // (another run may have done it)
    QList<QByteArray> steps;
    if (ok && schema == 0)
        steps = currentSchema();
    for (qint64 from = schema; ok && from >= 1 && from < kSchema; ++from)
        steps += upgrades()[from - 1];
    steps << "PRAGMA application_id=" + QByteArray::number(kApplicationId)
          << "PRAGMA user_version=" + QByteArray::number(kSchema);
    for (const QByteArray& step : std::as_const(steps))
        ok = ok && exec(step.constData());
    if (!ok || !exec("COMMIT")) {
        const QString why = said(m_db);
        exec("ROLLBACK");
        fail(notUsed(why));
        return false;
    }
    return true;
}

// Numbers this run among those that wrote to the store, in its first write: the reports
// it uses and keeps are marked with it, so the store knows which it used last, and which
// are this run's.
bool ReportStore::startRun()
{
    if (m_run != 0)
        return true;
    Statement next(m_db, "UPDATE runs SET last = last + 1 RETURNING last");
    if (!next.ok() || next.step() != SQLITE_ROW)
        return false;
    const qint64 run = next.integer(0);
    if (next.step() != SQLITE_DONE)
        return false;
    m_run = run;
    return true;
}

bool ReportStore::exec(const char* sql)
{
    return m_db && sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void ReportStore::fail(const QString& what)
{
    if (m_problem.isEmpty())
        m_problem = what;
    m_find.reset();
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_pending.clear();
    m_used.clear();
}

QString ReportStore::problem() const
{
    if (!m_problem.isEmpty() || m_unkept == 0)
        return m_problem;
    return QStringLiteral("%L1 report(s) of this run were not kept (%2): the store's limit is %3 MiB, and it would "
                          "hold them at about %4 MiB (CORVANE_REPORTS_LIMIT sets it).")
        .arg(m_unkept)
        .arg(withinLine(m_path), mebibytes(m_limit), mebibytes(m_limit + m_unkeptBytes));
}

// Why the store's earlier reports are not used: "Earlier reports were not used (PATH): WHY."
QString ReportStore::notUsed(const QString& why) const
{
    return QStringLiteral("Earlier reports were not used (%1): %2.").arg(withinLine(m_path), why);
}

std::optional<QStringList> ReportStore::find(const ReportKey& key)
{
    if (!m_db)
        return std::nullopt;
    if (!m_find)
        m_find = std::make_unique<Statement>(m_db, findStatement());
    Statement& find = *m_find;
    find.reset();
    if (!find.ok()) {
        fail(notUsed(said(m_db)));
        return std::nullopt;
    }
    find.bindKey(key, kFindingColumns);
    const int result = find.step();
    if (result == SQLITE_DONE)
        return std::nullopt;
    if (result != SQLITE_ROW) {
        fail(QStringLiteral("Earlier reports were no longer used (%1): %2.").arg(withinLine(m_path), said(m_db)));
        return std::nullopt;
    }
    // The whole key, not the index alone, says the report is this file's.
    if (!(find.key(kFoundKey) == key))
        return std::nullopt;
    const QByteArray blob = find.blob(kFoundLines);
    const std::optional<QStringList> lines = checksum(blob) == find.blob(kFoundLines + 1) ? linesOf(blob) : std::nullopt;
    if (!lines) {
        // A damaged report is read anew, and the new one takes its place.
        return std::nullopt;
    }
    if (find.integer(1) != m_run || m_run == 0)
        m_used.push_back(find.integer(0));
    return lines;
}

void ReportStore::keep(const ReportKey& key, const QStringList& lines)
{
    if (!m_db)
        return;
    Pending pending { key, linesBlob(lines) };
    m_pendingBytes += pending.lines.size();
    m_pending.push_back(std::move(pending));
    if (qsizetype(m_pending.size()) >= kPendingCount || m_pendingBytes >= kPendingBytes)
        writePending();
}

void ReportStore::forget(const QByteArray& path)
{
    if (!m_db)
        return;
    Pending pending;
    pending.key.path = path;
    m_pending.push_back(std::move(pending));
    if (qsizetype(m_pending.size()) >= kPendingCount)
        writePending();
}

void ReportStore::flush()
{
    if (m_db)
        writePending();
}

// Writes the uses noted and the reports kept since the last write, in one transaction:
// the uses first, so that what this run used is its own before room is made for what it
// read. A report that does not fit beside this run's others is not kept, and counted.
void ReportStore::writePending()
{
    if (m_pending.empty() && m_used.empty())
        return;
    if (m_find)
        m_find->reset(); // no read stays open across the write
    const auto failed = [&] {
        const QString why = said(m_db);
        exec("ROLLBACK");
        fail(QStringLiteral("Reports of this run were not kept (%1): %2.").arg(withinLine(m_path), why));
    };
    if (!exec("BEGIN IMMEDIATE") || !startRun())
        return failed();
    qint64 unkept = 0;
    qint64 unkeptBytes = 0;
    {
        Statement put(m_db, putStatement());
        Statement putLines(m_db, "INSERT OR REPLACE INTO report_lines (id, lines, sum) VALUES (?1, ?2, ?3)");
        Statement drop(m_db, "DELETE FROM report WHERE path = ?1");
        Statement use(m_db, "UPDATE report SET used = ?1 WHERE id = ?2");
        if (!put.ok() || !putLines.ok() || !drop.ok() || !use.ok())
            return failed();
        for (const qint64 row : m_used) {
            use.bind(1, m_run);
            use.bind(2, row);
            const int result = use.step();
            use.reset();
            if (result != SQLITE_DONE)
                return failed();
        }
        for (const Pending& pending : m_pending) {
            if (pending.lines.isEmpty()) {
                drop.bind(1, pending.key.path);
                const int result = drop.step();
                drop.reset();
                if (result != SQLITE_DONE)
                    return failed();
                continue;
            }
            const qint64 room = roomOf(pending.key, pending.lines);
            const Room made = makeRoom(room);
            if (made == Room::Failed)
                return failed();
            if (made == Room::None) {
                ++unkept;
                unkeptBytes += room;
                continue;
            }
            put.bindKey(pending.key);
            put.bind(kKeyColumnCount + 1, room);
            put.bind(kKeyColumnCount + 2, m_run);
            if (put.step() != SQLITE_ROW)
                return failed();
            const qint64 id = put.integer(0);
            const int done = put.step();
            put.reset();
            if (done != SQLITE_DONE)
                return failed();
            putLines.bind(1, id);
            putLines.bind(2, pending.lines);
            putLines.bind(3, checksum(pending.lines));
            const int result = putLines.step();
            putLines.reset();
            if (result != SQLITE_DONE)
                return failed();
        }
    }
    if (!exec("COMMIT"))
        return failed();
    m_unkept += unkept;
    m_unkeptBytes += unkeptBytes;
    m_pending.clear();
    m_pendingBytes = 0;
    m_used.clear();
}

// The bytes the store's pages hold (its free pages not counted).
qint64 ReportStore::usedBytes()
{
    return (pragmaInteger(m_db, "PRAGMA page_count") - pragmaInteger(m_db, "PRAGMA freelist_count"))
        * pragmaInteger(m_db, "PRAGMA page_size");
}

// Lets go of at most `count` of the reports other runs used least recently; how many
// went, or -1 when SQLite failed.
int ReportStore::letGoOfOldest(int count)
{
    Statement evict(m_db, "DELETE FROM report WHERE id IN (SELECT id FROM report WHERE used < ?1 ORDER BY used LIMIT ?2)");
    evict.bind(1, m_run);
    evict.bind(2, qint64(count));
    if (!evict.ok() || evict.step() != SQLITE_DONE)
        return -1;
    return sqlite3_changes(m_db);
}

// Lets go of the reports used least recently by other runs, one at a time, until `bytes`
// more fit within the limit.
ReportStore::Room ReportStore::makeRoom(qint64 bytes)
{
    while (usedBytes() + bytes > m_limit) {
        const int gone = letGoOfOldest(1);
        if (gone < 0)
            return Room::Failed;
        if (gone == 0)
            return Room::None;
    }
    return Room::Made;
}

// The reports other runs used least recently go until the store holds at most its
// limit; the room they took goes back to the file system.
void ReportStore::trim()
{
    if (m_run == 0)
        return; // (nothing was written, so nothing grew)
    bool trimmed = false;
    while (m_db && usedBytes() > m_limit && letGoOfOldest(64) > 0)
        trimmed = true;
    if (trimmed)
        exec("PRAGMA incremental_vacuum");
}

QString defaultReportStorePath()
{
    const QString named = qEnvironmentVariable("CORVANE_REPORTS");
    if (named == u"none")
        return {};
    if (!named.isEmpty())
        return named;
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!cache.startsWith(u'/')) {
        const QString home = qEnvironmentVariable("HOME");
        if (!home.startsWith(u'/'))
            return {};
        cache = home + QStringLiteral("/.cache");
    }
    return cache + QStringLiteral("/corvane/reports.sqlite");
}

qint64 reportStoreLimit()
{
    bool ok = false;
    const qint64 mib = qEnvironmentVariable("CORVANE_REPORTS_LIMIT").toLongLong(&ok);
    if (!ok || mib < 0)
        return kDefaultStoreBytes;
    return mib > (std::numeric_limits<qint64>::max() >> 20) ? std::numeric_limits<qint64>::max() : mib << 20;
}

bool isSharedFileSystemType(qint64 type)
{
    switch (quint32(type)) {
    case 0x6969:     // NFS
    case 0x517B:     // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x5346414F: // AFS
    case 0x6B414653: // kAFS
    case 0x0BD00BD0: // Lustre
    case 0x47504653: // GPFS
    case 0x19830326: // BeeGFS
    case 0x00C36400: // CephFS
    case 0x7461636F: // OCFS2
    case 0x01161970: // GFS2
    case 0x65735546: // FUSE (sshfs, GlusterFS, s3fs and the like)
        return true;
    default:
        return false;
    }
}

} // namespace corvane
