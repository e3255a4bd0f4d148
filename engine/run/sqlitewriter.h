#pragma once

#include "engine/base/outputfile.h"
#include "engine/run/outputwriter.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <memory>

struct sqlite3;

namespace corvane {

/// An SQLite database (".sqlite") for analysts: a row per listed file ("files": its
/// place in the list, its path, whether it was read and why not) and a row per kept
/// report line ("fields": the file, the field's name as ExifTool printed it, its text,
/// its number where the text is a plain decimal number, by the rule of the workbooks'
/// number cells, and the whole line where it is not the name padded to 32 characters,
/// ": " and the value), indexed by name and by file; a view "by_column" with a row
/// per file and a column per field, as far as SQLite's column limit allows; and the
/// filter's entries with the number of files each was found in ("filter"). Text that is
/// not all UTF-8 shows each such byte as its Latin-1 letter, with its exact bytes in a
/// column beside it. One database for all files, written under a private name and put
/// in place when every file is done.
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
    void create();
    void exec(const char* sql);
    void fail();
    void createView();
    void finalize();

    class Statement;

    OutputFile m_file;
    sqlite3* m_db = nullptr;
    std::unique_ptr<Statement> m_insertFile; // kept prepared: one row a file
    std::unique_ptr<Statement> m_insertField;
    QList<KeptLine> m_fields;
    int m_place = 0;
    qint64 m_rowsInTransaction = 0;
    QStringList m_names;         // the field names in the order first seen
    QHash<QString, int> m_seen;  // their places in m_names
    bool m_broken = false;
};

} // namespace corvane
