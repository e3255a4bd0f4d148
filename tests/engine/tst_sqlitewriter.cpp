// The database writer, driven as a run drives it and read back through SQLite's own
// library: the types of by_column, its names apart whatever the case, SQLite's column
// limit, the files' facts, text that is not UTF-8, and a database that cannot be made.

#include "engine/base/failure.h"
#include "engine/base/localtext.h"
#include "engine/run/jsonlines.h"
#include "engine/run/sqlitewriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include <sqlite3.h>

using namespace corvane;

namespace {

// One input as a run hands it over: its path and its fields, read or not.
struct Input {
    // The defaults let a test give just a path, or a path and its fields. Facts can't be passed
    // here, so a test that needs them sets them on the finished object.
    Input(QString path, QList<QPair<QString, QString>> fields = {}, bool read = true)
        : path(std::move(path))
        , fields(std::move(fields))
        , read(read)
    {
    }
    QString path;
    QList<QPair<QString, QString>> fields; // name, value
    bool read;
    FileFacts facts;
};

// The name in the middle is padded with spaces to 32 characters, and a longer one is left whole.
// The tests below expect column names without that padding, so it must not reach the tables.
KeptLine keptLine(const QString& name, const QString& value)
{
    return { reportLine(name, value), name.leftJustified(32), value };
}

// Every row of a query, each value as SQLite holds it (qint64, double, QString,
// QByteArray, or null).
QList<QVariantList> rows(const QString& path, const QString& sql)
{
    // A database that won't open and a statement that won't prepare both end in an empty list,
    // with no message. A caller therefore has to compare with rows it expects, since an empty
    // result alone proves nothing.
    QList<QVariantList> out;
    sqlite3* db = nullptr;
    // Opening read-only keeps a missing database from being created by the check itself.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, so it is closed on this path
        // too.
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QVariantList row;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                // This is the type of the stored value, not the column's declared type, so one
                // column may give different types from row to row. It is asked before the value is
                // fetched, as a fetch may convert the value.
                switch (sqlite3_column_type(statement, c)) {
                case SQLITE_INTEGER:
                    row.append(QVariant::fromValue(qint64(sqlite3_column_int64(statement, c))));
                    break;
                case SQLITE_FLOAT:
                    row.append(sqlite3_column_double(statement, c));
                    break;
                case SQLITE_TEXT:
                    row.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, c))));
                    break;
                case SQLITE_BLOB:
                    // A blob has no terminator, so its length has to come from SQLite. Text above
                    // is read up to its first null character.
                    row.append(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, c)),
                        sqlite3_column_bytes(statement, c)));
                    break;
                // NULL becomes an invalid QVariant, which is what the expected rows write as
                // QVariant().
                default:
                    row.append(QVariant());
                }
            }
            out.append(row);
        }
    }
    // The statement goes first: sqlite3_close refuses to close a connection that still has one.
    // Finalizing a null statement, left by a failed prepare, does nothing.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return out;
}

// The part is the index of a column in the table_info result: 1 is the name, 2 the declared type.
// The table's name is put into the text, so it must be a plain identifier.
QStringList columnsOf(const QString& path, const QString& table, int part)
{
    QStringList out;
    for (const QVariantList& row : rows(path, QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        out.append(row[part].toString());
    return out;
}

} // namespace

class TestSqliteWriter : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // The database of the inputs, as one run writes it.
    QString write(const QList<Input>& inputs)
    {
        // Each call uses the same path, so the database of an earlier test or data row is removed
        // first. Otherwise its rows could mix with the new ones.
        const QString path = m_dir.filePath(QStringLiteral("extraction.sqlite"));
        QFile::remove(path);
        SqliteWriter writer;
        writer.open();
        writer.setOutputForAll(path);
        writer.chooseLayout(true, false);
        for (qsizetype k = 0; k < inputs.size(); ++k) {
            writer.beginFile();
            for (const auto& [name, value] : inputs[k].fields)
                writer.keepLine(keptLine(name, value));
            FinishedFile file;
            file.input = inputs[k].path;
            file.read = inputs[k].read;
            // The null string for an input that was read is expected back as NULL in the reason
            // column.
            file.reason = inputs[k].read ? QString() : QStringLiteral("it is a named pipe");
            file.facts = inputs[k].facts;
            file.oneForAll = true;
            // True for the final input alone: with four inputs, at k = 3.
            file.last = k + 1 == inputs.size();
            writer.endFile(file);
        }
        // Both calls come before the path is returned, so the tests open the database after the
        // writer is done with it.
        writer.finish();
        writer.release();
        return path;
    }

private slots:
    void byColumnIsTypedByItsValues_data()
    {
        // The values of one field in three files (a null string: the file lacks it), the
        // column's declared type, and what each row holds.
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariantList>("held");
        const QVariant none;
        QTest::newRow("whole numbers, a + among them") << QStringList { "400", "12800", "+1" } << "INTEGER"
                                                       << QVariantList { qint64(400), qint64(12800), qint64(1) };
        // The column is REAL as a whole, so the "1" comes back as the double 1.0, not as an
        // integer.
        QTest::newRow("decimals") << QStringList { "1", "+0.7", "-1.50" } << "REAL" << QVariantList { 1.0, 0.7, -1.5 };
        QTest::newRow("one file without it") << QStringList { "400", QString(), "50" } << "INTEGER"
                                             << QVariantList { qint64(400), none, qint64(50) };
        // A single "1/250" makes the column TEXT, and then 400 and 3200 are held as text too.
        QTest::newRow("text among numbers") << QStringList { "400", "1/250", "3200" } << "TEXT"
                                            << QVariantList { "400", "1/250", "3200" };
        QTest::newRow("numbers as ExifTool does not print them") << QStringList { "00123", "+-1", "1e5" } << "TEXT"
                                                                 << QVariantList { "00123", "+-1", "1e5" };
    }

    void byColumnIsTypedByItsValues()
    {
        QFETCH(QStringList, values);
        QFETCH(QString, type);
        QFETCH(QVariantList, held);
        QList<Input> inputs;
        for (qsizetype k = 0; k < values.size(); ++k) {
            Input input { QStringLiteral("/p/%1.jpg").arg(k) };
            // A null value adds neither field, so that file has no "x" row either. For the others
            // the name comes twice, and by_column must hold the first value.
            if (!values[k].isNull())
                input.fields = { { QStringLiteral("Field"), values[k] }, { QStringLiteral("Field"), QStringLiteral("x") } };
            inputs.append(input);
        }
        const QString path = write(inputs);
        // The first two types belong to place and path, which come before the fields' columns.
        QCOMPARE(columnsOf(path, QStringLiteral("by_column"), 2), (QStringList { "INTEGER", "TEXT", type }));
        QVariantList got;
        for (const QVariantList& row : rows(path, QStringLiteral("SELECT Field FROM by_column ORDER BY place")))
            got.append(row[0]);
        QCOMPARE(got, held);
        // (the second value of the name stays in the fields table)
        QCOMPARE(rows(path, QStringLiteral("SELECT count(*) FROM fields WHERE value = 'x'")).value(0).value(0),
            QVariant::fromValue(qint64(values.size() - values.count(QString()))));
    }

    void byColumnNamesAreApartWhateverTheCase()
    {
        // SQLite compares column names without regard to ASCII case, so FOOBAR clashes with
        // Foobar, and path and Place clash with the table's own columns. The last field clashes
        // with a name already made, FOOBAR (2), and so gets a second suffix.
        const QString path = write({ { QStringLiteral("/p/a.png"),
            { { "Foobar", "1" }, { "FOOBAR", "two" }, { "path", "p" }, { "Place", "3" }, { "Foobar (2)", "four" } } } });
        QCOMPARE(columnsOf(path, QStringLiteral("by_column"), 1),
            (QStringList { "place", "path", "Foobar", "FOOBAR (2)", "path (2)", "Place (2)", "Foobar (2) (2)" }));
        QCOMPARE(rows(path, QStringLiteral("SELECT \"FOOBAR (2)\", \"path (2)\", \"Foobar (2) (2)\", path FROM by_column")),
            (QList<QVariantList> { { "two", "p", "four", "/p/a.png" } }));
    }

    void byColumnStopsAtSqlitesColumnLimit()
    {
        // Of the 2000 columns, place and path take two, which leaves 1998 for fields: Field0 to
        // Field1997. The fields table still holds all 2100.
        Input input { QStringLiteral("/p/wide.xmp") };
        for (int k = 0; k < 2100; ++k)
            input.fields.append({ QStringLiteral("Field%1").arg(k), QString::number(k) });
        const QString path = write({ input });
        QCOMPARE(columnsOf(path, QStringLiteral("by_column"), 1).size(), 2000);
        QCOMPARE(rows(path, QStringLiteral("SELECT count(*) FROM fields")).value(0).value(0), QVariant::fromValue(qint64(2100)));
        QCOMPARE(rows(path, QStringLiteral("SELECT Field1997 FROM by_column")).value(0).value(0), QVariant::fromValue(qint64(1997)));
    }

    void filesHoldTheirFacts()
    {
        Input read { QStringLiteral("/photos/a.jpg"), { { "Error", "File is empty" } } };
        // A size of 0 is a known fact and must come back as 0, while the sizes left unset below
        // come back as NULL.
        read.facts = { qint64(0), QStringLiteral("2026-12-14T23:41:07Z"), QStringLiteral("File is empty") };
        // A file directly under the root has "/" as its folder, and the bare name below has ".".
        Input root { QStringLiteral("/b.jpg"), { { "ISO", "100" } } };
        root.facts.size = 1078;
        Input bare { QStringLiteral("c.jpg"), {} };
        Input pipe { QStringLiteral("/photos/d.pipe"), {}, false };
        const QString path = write({ read, root, bare, pipe });
        QCOMPARE(rows(path, QStringLiteral("SELECT folder, name, read, size, modified, error, reason FROM files ORDER BY place")),
            (QList<QVariantList> {
                { "/photos", "a.jpg", qint64(1), qint64(0), "2026-12-14T23:41:07Z", "File is empty", QVariant() },
                { "/", "b.jpg", qint64(1), qint64(1078), QVariant(), QVariant(), QVariant() },
                { ".", "c.jpg", qint64(1), QVariant(), QVariant(), QVariant(), QVariant() },
                { "/photos", "d.pipe", qint64(0), QVariant(), QVariant(), QVariant(), "it is a named pipe" },
            }));
        // The input without fields and the one that was not read have their rows here as well.
        QCOMPARE(rows(path, QStringLiteral("SELECT place, path FROM by_column ORDER BY place")).size(), 4);
    }

    void datesAndNumbersOfFields()
    {
        // The date keeps its offset and is rewritten with dashes and a T. The all-zero date gives
        // NULL, and neither date counts as a number. A signed decimal is held as a double, 3200 as
        // an integer.
        const QString path = write({ { QStringLiteral("/p/a.jpg"),
            { { "Date/Time Original", "2024:05:18 10:42:07+02:00" }, { "Modify Date", "0000:00:00 00:00:00" },
                { "Exposure Compensation", "+0.7" }, { "ISO", "3200" } } } });
        QCOMPARE(rows(path, QStringLiteral("SELECT date, number FROM fields ORDER BY position")),
            (QList<QVariantList> { { "2024-05-18T10:42:07+02:00", QVariant() }, { QVariant(), QVariant() },
                { QVariant(), 0.7 }, { QVariant(), qint64(3200) } }));
    }

    void textThatIsNotUtf8KeepsItsBytes()
    {
        // The byte e9 alone is not valid UTF-8. The text columns must show it as the character
        // U+00E9, while path_bytes keeps the byte itself.
        Input input { decodeLocal("/p/caf\xe9.jpg"), { { decodeLocal("Caf\xe9"), decodeLocal("\xff") } } };
        input.facts.error = decodeLocal("bad \xfe");
        const QString path = write({ input });
        QCOMPARE(rows(path, QStringLiteral("SELECT path, path_bytes, name, error, error_bytes FROM files")),
            (QList<QVariantList> { { QStringLiteral("/p/caf\u00e9.jpg"), QByteArray("/p/caf\xe9.jpg"), QStringLiteral("caf\u00e9.jpg"),
                QStringLiteral("bad \u00fe"), QByteArray("bad \xfe") } }));
        // Index 2 is the first field's column, after place and path.
        QCOMPARE(columnsOf(path, QStringLiteral("by_column"), 1).value(2), QStringLiteral("Caf\u00e9"));
    }

    void aDatabaseThatCannotBeMadeBreaksTheOutput()
    {
        SqliteWriter writer;
        writer.open();
        // SQLite creates a database file but not its folder, so this path can't be opened.
        writer.setOutputForAll(m_dir.filePath(QStringLiteral("missing/extraction.sqlite")));
        writer.chooseLayout(true, false);
        writer.beginFile();
        FinishedFile file;
        file.input = QStringLiteral("/p/a.jpg");
        file.read = true;
        file.oneForAll = true;
        // The calls before this one must pass without throwing: the failure is expected only when
        // the first file ends.
        QVERIFY_THROWS_EXCEPTION(Failure, writer.endFile(file));
        QVERIFY(writer.broken());
        // After the failure the writer is discarded, not finished, and the missing folder must
        // still not exist.
        writer.discard();
        QVERIFY(!QDir(m_dir.filePath(QStringLiteral("missing"))).exists());
    }
};

QTEST_GUILESS_MAIN(TestSqliteWriter)
#include "tst_sqlitewriter.moc"
