#include "engine/run/sqlitewriter.h"

#include "engine/base/failure.h"
#include "engine/base/localtext.h"
#include "engine/base/paths.h"
#include "engine/run/jsonlines.h"
#include "engine/workbook/celltext.h"

#include <sqlite3.h>

#include <cerrno>

namespace corvane {

namespace {

// Rows written in one transaction: a large one is fast, and the private file is never
// read before it is whole.
constexpr qint64 kRowsPerTransaction = 100000;

} // namespace

// One prepared statement, finalized when it goes.
class SqliteWriter::Statement {
public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr); }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return m_statement != nullptr; }
    void text(int at, const QString& text)
    {
        const QByteArray utf8 = displayText(text).toUtf8();
        sqlite3_bind_text64(m_statement, at, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    // The exact bytes of text that is not all UTF-8; NULL for the rest.
    void bytes(int at, const QString& text)
    {
        if (!holdsLoneSurrogates(text))
            return;
        const QByteArray exact = encodeLocal(text);
        sqlite3_bind_blob64(m_statement, at, exact.constData(), sqlite3_uint64(exact.size()), SQLITE_TRANSIENT);
    }
    void integer(int at, qint64 value) { sqlite3_bind_int64(m_statement, at, value); }
    void real(int at, double value) { sqlite3_bind_double(m_statement, at, value); }
    bool step()
    {
        const bool done = sqlite3_step(m_statement) == SQLITE_DONE;
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        return done;
    }

private:
    sqlite3_stmt* m_statement = nullptr;
};

namespace {

// A name as an SQL identifier: in double quotes, a quote doubled.
QString identifier(const QString& name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// A text as an SQL string literal.
QString literal(const QString& text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

} // namespace

SqliteWriter::SqliteWriter() = default;

SqliteWriter::~SqliteWriter()
{
    finalize();
    if (m_db)
        sqlite3_close_v2(m_db);
}

void SqliteWriter::finalize()
{
    m_insertFile.reset();
    m_insertField.reset();
}

// Throws the database's failure; the output has a gap, and the run ends.
void SqliteWriter::fail()
{
    m_broken = true;
    if (!m_db)
        throw Failure(QStringLiteral("Cannot write %1: out of memory").arg(withinLine(m_pathForAll)));
    // A full disk, or the system's own error, as every output tells it.
    const int code = sqlite3_errcode(m_db) & 0xff;
    if (code == SQLITE_FULL)
        writeFailure(withinLine(m_pathForAll), ENOSPC);
    if (code == SQLITE_IOERR && sqlite3_system_errno(m_db) != 0)
        writeFailure(withinLine(m_pathForAll), sqlite3_system_errno(m_db));
    throw Failure(QStringLiteral("Cannot write %1: %2").arg(withinLine(m_pathForAll), QString::fromUtf8(sqlite3_errmsg(m_db))));
}

void SqliteWriter::exec(const char* sql)
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail();
}

// The database, under the output's private name: an empty file is an empty database.
void SqliteWriter::create()
{
    try {
        m_file.create(m_pathForAll);
    } catch (const Failure&) {
        m_broken = true; // (the same would meet every later file)
        throw;
    }
    if (sqlite3_open_v2(nativePath(m_file.privatePath()).constData(), &m_db,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK)
        fail();
    // No journal: a database that is not whole is never put in place.
    exec("PRAGMA journal_mode=OFF");
    exec("PRAGMA synchronous=OFF");
    exec("BEGIN");
    exec("CREATE TABLE files (place INTEGER PRIMARY KEY, path TEXT NOT NULL, path_bytes BLOB, read INTEGER NOT NULL, "
         "reason TEXT, reason_bytes BLOB)");
    exec("CREATE TABLE fields (file INTEGER NOT NULL REFERENCES files (place), position INTEGER NOT NULL, "
         "name TEXT NOT NULL, value TEXT NOT NULL, number REAL, line TEXT, line_bytes BLOB)");
    exec("CREATE TABLE filter (entry TEXT NOT NULL, files INTEGER NOT NULL)");
}

void SqliteWriter::endFile(const FinishedFile& file)
{
    if (m_pathForAll.isEmpty())
        return; // one database for all files only
    if (!m_db)
        create();
    ++m_place;
    if (!m_insertFile) {
        m_insertFile = std::make_unique<Statement>(m_db, "INSERT INTO files VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        m_insertField = std::make_unique<Statement>(m_db, "INSERT INTO fields VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        if (!m_insertFile->ok() || !m_insertField->ok())
            fail();
    }
    Statement& files = *m_insertFile;
    Statement& fields = *m_insertField;
    files.integer(1, m_place);
    files.text(2, file.input);
    files.bytes(3, file.input);
    files.integer(4, file.read ? 1 : 0);
    if (!file.read) {
        files.text(5, file.reason);
        files.bytes(6, file.reason);
    }
    if (!files.step())
        fail();
    for (qsizetype k = 0; k < m_fields.size(); ++k) {
        const KeptLine& field = m_fields[k];
        const QString name = trimSpaces(field.name);
        fields.integer(1, m_place);
        fields.integer(2, k + 1);
        fields.text(3, name);
        fields.text(4, field.value);
        const QString shown = displayText(field.value);
        if (numberDecimals(shown))
            fields.real(5, shown.toDouble());
        // The whole line only where it is not the name padded, ": " and the value, or
        // where its bytes are not all UTF-8 (they go beside it).
        if (holdsLoneSurrogates(field.line) || field.line != reportLine(name, field.value)) {
            fields.text(6, field.line);
            fields.bytes(7, field.line);
        }
        if (!fields.step())
            fail();
        const QString shownName = displayText(name);
        if (!m_seen.contains(shownName)) {
            m_seen.insert(shownName, int(m_names.size()));
            m_names.append(shownName);
        }
    }
    m_rowsInTransaction += 1 + m_fields.size();
    if (m_rowsInTransaction >= kRowsPerTransaction) {
        exec("COMMIT");
        exec("BEGIN");
        m_rowsInTransaction = 0;
    }
}

void SqliteWriter::noteFilter(const QStringList& entries, const QList<int>& filesFound)
{
    if (!m_db)
        return;
    Statement filter(m_db, "INSERT INTO filter VALUES (?1, ?2)");
    if (!filter.ok())
        fail();
    for (qsizetype k = 0; k < entries.size() && k < filesFound.size(); ++k) {
        filter.text(1, entries[k].trimmed());
        filter.integer(2, filesFound[k]);
        if (!filter.step())
            fail();
    }
}

// One row per file, one column per field name in the order first seen, holding the
// name's first value in the file; past SQLite's column limit, the fields table alone.
void SqliteWriter::createView()
{
    // SQLite's limit of a view's columns, less the file's place and path.
    const qsizetype viewFields = sqlite3_limit(m_db, SQLITE_LIMIT_COLUMN, -1) - 2;
    QString sql = QStringLiteral("CREATE VIEW by_column AS SELECT files.place, files.path");
    for (qsizetype k = 0; k < m_names.size() && k < viewFields; ++k) {
        sql += QStringLiteral(", (SELECT value FROM fields WHERE fields.file = files.place AND fields.name = %1 "
                              "ORDER BY position LIMIT 1) AS %2")
                   .arg(literal(m_names[k]), identifier(m_names[k]));
    }
    sql += QStringLiteral(" FROM files");
    exec(sql.toUtf8().constData());
}

void SqliteWriter::finish()
{
    if (!m_db)
        return;
    finalize();
    exec("CREATE INDEX fields_by_name ON fields (name)");
    exec("CREATE INDEX fields_by_file ON fields (file, position)");
    createView();
    exec("COMMIT");
    if (sqlite3_close_v2(m_db) != SQLITE_OK)
        fail();
    m_db = nullptr;
    noteSavedAs(m_pathForAll, m_file.closeUnderFreeName());
}

void SqliteWriter::discard()
{
    finalize();
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_file.discard();
}

} // namespace corvane
