#include "engine/run/sqlitewriter.h"

#include "engine/base/failure.h"
#include "engine/base/localtext.h"
#include "engine/base/paths.h"
#include "engine/base/textvalues.h"
#include "engine/run/jsonlines.h"
#include "engine/workbook/celltext.h"

#include <sqlite3.h>

#include <QSet>

#include <algorithm>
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
    // A number by its shape: an integer where its text has no decimals.
    void number(int at, const NumberShape& number)
    {
        if (number.decimals == 0)
            integer(at, qint64(number.value));
        else
            real(at, number.value);
    }
    // A copy of a value read by another statement.
    void value(int at, sqlite3_value* value) { sqlite3_bind_value(m_statement, at, value); }
    bool step()
    {
        const bool done = sqlite3_step(m_statement) == SQLITE_DONE;
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        return done;
    }
    // The next row of a query: true while there is one; `failed` on an error.
    bool next(bool* failed)
    {
        const int result = sqlite3_step(m_statement);
        *failed = result != SQLITE_ROW && result != SQLITE_DONE;
        return result == SQLITE_ROW;
    }
    qint64 integerAt(int column) const { return sqlite3_column_int64(m_statement, column); }
    QByteArrayView textAt(int column) const
    {
        return QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column)),
            sqlite3_column_bytes(m_statement, column));
    }
    sqlite3_value* valueAt(int column) const { return sqlite3_column_value(m_statement, column); }

private:
    sqlite3_stmt* m_statement = nullptr;
};

namespace {

// A name as an SQL identifier: in double quotes, a quote doubled.
QString identifier(const QString& name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// The columns of by_column for the field names: each field's name, or where that is
// taken, whatever the case, by by_column's own columns or an earlier field's, the name
// with " (2)", " (3)", ... the first that is free.
QStringList columnNames(const QStringList& names)
{
    QSet<QString> taken { QStringLiteral("place"), QStringLiteral("path") };
    QStringList columns;
    columns.reserve(names.size());
    for (const QString& name : names) {
        QString column = name;
        for (int n = 2; taken.contains(asciiLowerCase(column)); ++n)
            column = QStringLiteral("%1 (%2)").arg(name).arg(n);
        taken.insert(asciiLowerCase(column));
        columns.append(column);
    }
    return columns;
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
         "reason TEXT, reason_bytes BLOB, folder TEXT NOT NULL, name TEXT NOT NULL, size INTEGER, modified TEXT, "
         "error TEXT, error_bytes BLOB)");
    exec("CREATE TABLE fields (file INTEGER NOT NULL REFERENCES files (place), position INTEGER NOT NULL, "
         "name TEXT NOT NULL, value TEXT NOT NULL, number NUMERIC, date TEXT, line TEXT, line_bytes BLOB)");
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
        m_insertFile = std::make_unique<Statement>(m_db,
            "INSERT INTO files VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
        m_insertField = std::make_unique<Statement>(m_db, "INSERT INTO fields VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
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
    // The folder and name as the path has them: "." for a name alone, "/" for the root.
    const qsizetype slash = file.input.lastIndexOf(u'/');
    files.text(7, slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : file.input.left(slash));
    files.text(8, file.input.mid(slash + 1));
    if (file.facts.size)
        files.integer(9, *file.facts.size);
    if (!file.facts.modified.isEmpty())
        files.text(10, file.facts.modified);
    if (!file.facts.error.isEmpty()) {
        files.text(11, file.facts.error);
        files.bytes(12, file.facts.error);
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
        const std::optional<NumberShape> number = numberShape(shown);
        if (number)
            fields.number(5, *number);
        if (const QString date = isoDateTime(shown); !date.isEmpty())
            fields.text(6, date);
        // The whole line only where it is not the name padded, ": " and the value, or
        // where its bytes are not all UTF-8 (they go beside it).
        if (holdsLoneSurrogates(field.line) || field.line != reportLine(name, field.value)) {
            fields.text(7, field.line);
            fields.bytes(8, field.line);
        }
        if (!fields.step())
            fail();
        noteColumn(displayText(name), number);
    }
    m_rowsInTransaction += 1 + m_fields.size();
    if (m_rowsInTransaction >= kRowsPerTransaction) {
        exec("COMMIT");
        exec("BEGIN");
        m_rowsInTransaction = 0;
    }
}

// Counts the first value of a name in each file towards its column's type.
void SqliteWriter::noteColumn(const QString& name, const std::optional<NumberShape>& number)
{
    auto seen = m_seen.constFind(name);
    if (seen == m_seen.cend()) {
        seen = m_seen.insert(name, int(m_columns.size()));
        m_columns.push_back({ name });
    }
    Column& column = m_columns[size_t(*seen)];
    if (column.lastFile == m_place)
        return;
    column.lastFile = m_place;
    column.numbers = column.numbers && number;
    column.whole = column.whole && number && number->decimals == 0;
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
// name's first value in the file: a number in a column whose values are all numbers
// (INTEGER where every one is whole, else REAL), text in the rest. Past SQLite's column
// limit, the fields table alone. Filled from the fields table in one pass, a row at a
// time: the fields are in the files' order.
void SqliteWriter::writeByColumn()
{
    // SQLite's limit of a table's columns, less the file's place and path.
    const qsizetype count = std::min<qsizetype>(qsizetype(m_columns.size()), sqlite3_limit(m_db, SQLITE_LIMIT_COLUMN, -1) - 2);
    QStringList names;
    for (qsizetype k = 0; k < count; ++k)
        names.append(m_columns[size_t(k)].name);
    const QStringList columns = columnNames(names);
    QString create = QStringLiteral("CREATE TABLE by_column (place INTEGER PRIMARY KEY, path TEXT NOT NULL");
    QString insert = QStringLiteral("INSERT INTO by_column VALUES (?1, ?2");
    QHash<QByteArray, int> columnOf; // by the name's UTF-8, as the fields table gives it
    for (qsizetype k = 0; k < count; ++k) {
        const Column& column = m_columns[size_t(k)];
        const QString type = !column.numbers ? QStringLiteral("TEXT") : column.whole ? QStringLiteral("INTEGER") : QStringLiteral("REAL");
        create += QStringLiteral(", %1 %2").arg(identifier(columns[k]), type);
        insert += QStringLiteral(", ?%1").arg(k + 3);
        columnOf.insert(column.name.toUtf8(), int(k));
    }
    exec((create + u')').toUtf8().constData());
    Statement row(m_db, (insert + u')').toUtf8().constData());
    Statement files(m_db, "SELECT place, path FROM files ORDER BY place");
    Statement fields(m_db, "SELECT file, name, value, number FROM fields ORDER BY rowid");
    if (!row.ok() || !files.ok() || !fields.ok())
        fail();
    std::vector<qint64> filled(size_t(count), 0); // the place of the row each column was filled for
    bool failed = false;
    bool field = fields.next(&failed);
    while (!failed && files.next(&failed)) {
        const qint64 place = files.integerAt(0);
        row.integer(1, place);
        row.value(2, files.valueAt(1));
        for (; field && fields.integerAt(0) == place; field = fields.next(&failed)) {
            const QByteArrayView name = fields.textAt(1);
            const auto at = columnOf.constFind(QByteArray::fromRawData(name.data(), name.size()));
            if (at == columnOf.cend() || filled[size_t(*at)] == place)
                continue;
            filled[size_t(*at)] = place;
            row.value(*at + 3, fields.valueAt(m_columns[size_t(*at)].numbers ? 3 : 2));
        }
        if (!failed && !row.step())
            fail();
    }
    if (failed)
        fail();
}

void SqliteWriter::finish()
{
    if (!m_db)
        return;
    finalize();
    exec("CREATE INDEX fields_by_name ON fields (name)");
    exec("CREATE INDEX fields_by_file ON fields (file, position)");
    writeByColumn();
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
