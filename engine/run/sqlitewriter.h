#pragma once

#include "engine/base/outputfile.h"
#include "engine/run/outputwriter.h"
#include "engine/workbook/celltext.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

namespace corvane {

/// An SQLite database (".sqlite") for analysts: a row per listed file ("files": its
/// place in the list, its path, whether it was read and why not, its folder and name,
/// its size in bytes and modification time as it was read, and ExifTool's Error for a
/// file it could not make out) and a row per kept report line ("fields": the file, the
/// field's name as ExifTool printed it, its text, its number where the text is a plain
/// decimal number by the rule of the workbooks' number cells, an integer where whole,
/// its ISO 8601 form where the text is one of ExifTool's dates, and the whole line where
/// it is not the name padded to 32 characters, ": " and the value), indexed by name and
/// by file; a table "by_column" with a row per file and a column per field, as far as
/// SQLite's column limit allows, typed by its values and named apart from every other
/// column whatever the case; and the filter's entries with the number of files each
/// was found in ("filter"). Text that is not all UTF-8 shows each such byte as its
/// Latin-1 letter, with its exact bytes in a column beside it. One database for all
/// files, written under a private name and put in place when every file is done.
class SqliteWriter : public OutputWriter {
public:
    SqliteWriter();
    ~SqliteWriter() override;

    void beginFile() override { m_fields.clear(); }
    void writeHeading(const QString&) override { }
    void keepLine(const KeptLine& kept) override { m_fields.append(kept); }
    void endFile(const FinishedFile& file) override;
    void noteFilter(const QStringList& entries, const QList<int>& filesFound) override;

    void finish() override;
    void endAborted() override { discard(); }
    void discard() override;
    bool broken() const override { return m_broken; }
    bool savesOutputForAllWhole() const override { return true; }

private:
    // A field name as a column of by_column: its values so far, by the first value of
    // the name in each file.
    struct Column {
        QString name;      // as the fields table names it
        int lastFile = 0;  // the last file whose first value was counted
        bool numbers = true;
        bool whole = true;
    };

    void create();
    void exec(const char* sql);
    void fail();
    void noteColumn(const QString& name, const std::optional<NumberShape>& number);
    void writeByColumn();
    void finalize();

    class Statement;

    OutputFile m_file;
    sqlite3* m_db = nullptr;
    std::unique_ptr<Statement> m_insertFile; // kept prepared: one row a file
    std::unique_ptr<Statement> m_insertField;
    QList<KeptLine> m_fields;
    int m_place = 0;
    qint64 m_rowsInTransaction = 0;
    std::vector<Column> m_columns; // the field names in the order first seen
    QHash<QString, int> m_seen;    // their places in m_columns
    bool m_broken = false;
};

} // namespace corvane
