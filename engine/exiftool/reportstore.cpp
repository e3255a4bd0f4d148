#include "engine/exiftool/reportstore.h"

#include "engine/base/localtext.h"
#include "engine/base/paths.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvane {

namespace {

// The schema this Corvane writes; a store of a higher one is left alone.
constexpr int kSchema = 1;
// What is pending is written at least this often, so a long run keeps its reports as
// it goes, and in transactions short enough for another run to write between them.
constexpr qsizetype kPendingCount = 256;
constexpr qint64 kPendingBytes = 8 << 20;
// How finely the store tells which reports were used least recently.
constexpr qint64 kUseGranularitySeconds = 24 * 60 * 60;
// How long a write waits for another run's transaction.
constexpr int kBusyMilliseconds = 10000;

} // namespace

// One prepared statement, finalized when it goes.
class ReportStore::Statement {
public:
    Statement(sqlite3* db, const char* sql) { m_ok = sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) == SQLITE_OK; }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return m_ok; }
    void bind(int at, const QByteArray& bytes)
    {
        sqlite3_bind_blob64(m_statement, at, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
    }
    void bind(int at, qint64 value) { sqlite3_bind_int64(m_statement, at, value); }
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

private:
    sqlite3_stmt* m_statement = nullptr;
    bool m_ok = false;
};

// A report as the store holds it: the number of lines, then each line's bytes as
namespace {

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

} // namespace

ReportStore::ReportStore(const QString& path, qint64 limitBytes)
    : m_path(path)
    , m_limit(limitBytes)
    , m_now(QDateTime::currentSecsSinceEpoch())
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

// The store is the user's own file, never a link or another user's: a link planted at
// its name could lead the writes elsewhere, and another's file could give this user's
// runs reports of its making.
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
    const QByteArray native = nativePath(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        return refuse(error == ELOOP ? QStringLiteral("a link stands at its name") : systemError(error));
    }
    struct stat status {};
    const bool statted = ::fstat(fd, &status) == 0;
    ::close(fd);
    if (!statted || !S_ISREG(status.st_mode))
        return refuse(QStringLiteral("it is not a file"));
    if (status.st_uid != ::geteuid())
        return refuse(QStringLiteral("it belongs to another user"));
    if (sqlite3_open_v2(native.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
        const QString why = m_db ? said(m_db) : QStringLiteral("out of memory");
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return refuse(why);
    }
    sqlite3_busy_timeout(m_db, kBusyMilliseconds);
    qint64 schema = -1;
    {
        Statement version(m_db, "PRAGMA user_version");
        if (version.ok() && version.step() == SQLITE_ROW)
            schema = version.integer(0);
    }
    if (schema < 0)
        return fail(notUsed(said(m_db)));
    if (schema > kSchema)
        return fail(notUsed(QStringLiteral("a newer Corvane wrote it")));
    if (schema < kSchema)
        createSchema();
    // A store is a cache: a commit need not wait for the disk (in WAL mode the file
    // stays whole all the same; a power cut may lose the last reports kept).
    if (m_db && !(exec("PRAGMA journal_mode=WAL") && exec("PRAGMA synchronous=NORMAL")))
        fail(notUsed(said(m_db)));
}

void ReportStore::createSchema()
{
    // A new store frees the room of the reports it lets go; auto_vacuum is set before
    // the first table.
    const bool made = exec("PRAGMA auto_vacuum=INCREMENTAL") && exec("BEGIN IMMEDIATE")
        && exec("CREATE TABLE IF NOT EXISTS report (path BLOB NOT NULL, tool BLOB NOT NULL, device INTEGER NOT NULL, "
                "inode INTEGER NOT NULL, size INTEGER NOT NULL, modified INTEGER NOT NULL, changed INTEGER NOT NULL, "
                "lines BLOB NOT NULL, sum BLOB NOT NULL, used INTEGER NOT NULL, UNIQUE (path, tool))")
        && exec("CREATE INDEX IF NOT EXISTS report_used ON report (used)") && exec("PRAGMA user_version=1")
        && exec("COMMIT");
    if (!made) {
        const QString why = said(m_db);
        exec("ROLLBACK");
        fail(notUsed(why));
    }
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
        m_find = std::make_unique<Statement>(m_db, "SELECT rowid, device, inode, size, modified, changed, lines, sum, "
                                                   "used FROM report WHERE path = ?1 AND tool = ?2");
    Statement& find = *m_find;
    find.reset();
    if (!find.ok()) {
        fail(notUsed(said(m_db)));
        return std::nullopt;
    }
    find.bind(1, key.path);
    find.bind(2, key.tool);
    const int result = find.step();
    if (result == SQLITE_DONE)
        return std::nullopt;
    if (result != SQLITE_ROW) {
        fail(QStringLiteral("Earlier reports were no longer used (%1): %2.").arg(withinLine(m_path), said(m_db)));
        return std::nullopt;
    }
    if (find.integer(1) != key.device || find.integer(2) != key.inode || find.integer(3) != key.size
        || find.integer(4) != key.modifiedNs || find.integer(5) != key.changedNs)
        return std::nullopt;
    const QByteArray blob = find.blob(6);
    const std::optional<QStringList> lines = checksum(blob) == find.blob(7) ? linesOf(blob) : std::nullopt;
    if (!lines) {
        // A damaged report is read anew, and the new one takes its place.
        return std::nullopt;
    }
    // The time of use goes by the day: a re-run on the same day writes nothing for it.
    if (m_now - find.integer(8) >= kUseGranularitySeconds)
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
    if (!exec("BEGIN IMMEDIATE"))
        return failed();
    {
        Statement put(m_db, "INSERT OR REPLACE INTO report (path, tool, device, inode, size, modified, changed, lines, "
                            "sum, used) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
        Statement drop(m_db, "DELETE FROM report WHERE path = ?1");
        Statement use(m_db, "UPDATE report SET used = ?1 WHERE rowid = ?2");
        if (!put.ok() || !drop.ok() || !use.ok())
            return failed();
        for (const Pending& pending : m_pending) {
            const ReportKey& key = pending.key;
            Statement& statement = pending.lines.isEmpty() ? drop : put;
            statement.bind(1, key.path);
            if (!pending.lines.isEmpty()) {
                put.bind(2, key.tool);
                put.bind(3, key.device);
                put.bind(4, key.inode);
                put.bind(5, key.size);
                put.bind(6, key.modifiedNs);
                put.bind(7, key.changedNs);
                put.bind(8, pending.lines);
                put.bind(9, checksum(pending.lines));
                put.bind(10, m_now);
            }
            const int result = statement.step();
            statement.reset();
            if (result != SQLITE_DONE)
                return failed();
        }
        for (const qint64 row : m_used) {
            use.bind(1, m_now);
            use.bind(2, row);
            const int result = use.step();
            use.reset();
            if (result != SQLITE_DONE)
                return failed();
        }
    }
    if (!exec("COMMIT"))
        return failed();
    m_pending.clear();
    m_pendingBytes = 0;
    m_used.clear();
}

// The least recently used reports go until the store holds at most its limit; the
// room they took goes back to the file system.
void ReportStore::trim()
{
    const auto used = [&]() -> qint64 {
        Statement pages(m_db, "SELECT (SELECT page_count FROM pragma_page_count()) - (SELECT freelist_count FROM "
                              "pragma_freelist_count()), (SELECT page_size FROM pragma_page_size())");
        return pages.ok() && pages.step() == SQLITE_ROW ? pages.integer(0) * pages.integer(1) : 0;
    };
    bool trimmed = false;
    while (m_db && used() > m_limit) {
        if (!exec("DELETE FROM report WHERE rowid IN (SELECT rowid FROM report ORDER BY used LIMIT 64)")
            || sqlite3_changes(m_db) == 0)
            break;
        trimmed = true;
    }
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
    return ok && mib >= 0 ? mib << 20 : kDefaultStoreBytes;
}

} // namespace corvane
