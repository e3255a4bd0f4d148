/*
 * Keeps one table that ties each output form to its name, extension, traits and writer factory,
 * with lookups by form and by name. A caller finds a row and calls its makeWriter with a
 * WriterSetup, from which each factory takes only what its writer needs.
 */
#include "engine/run/outputforms.h"

#include "engine/run/csvwriter.h"
#include "engine/run/jsonlineswriter.h"
#include "engine/run/sqlitewriter.h"
#include "engine/run/textwriter.h"
#include "engine/run/workbookwriter.h"

#include <algorithm>
#include <iterator>

namespace corvane {

namespace {

using WriterPointer = std::unique_ptr<OutputWriter>;

// The factories capture nothing, which lets them convert to the plain function pointer in
// OutputFormRow. The growth of 1 for the workbooks is the step from ".xls" to ".xlsx".
const OutputFormRow kForms[] = {
    { OutputForm::Text, u"text", u".txt", 0, u"a text file", true,
        [](const WriterSetup&) -> WriterPointer { return std::make_unique<TextWriter>(); } },
    { OutputForm::Rows, u"rows", u".xls", 1, u"a workbook, one row per field", true,
        [](const WriterSetup& setup) -> WriterPointer {
            return std::make_unique<WorkbookWriter>(WorkbookLayout::ByRow, excelSheetFormat(), setup.spreadsheets);
        } },
    { OutputForm::Columns, u"columns", u".xls", 1, u"a workbook, one row per file and one column per field", true,
        [](const WriterSetup& setup) -> WriterPointer {
            return std::make_unique<WorkbookWriter>(WorkbookLayout::ByColumn, excelSheetFormat(), setup.spreadsheets);
        } },
    { OutputForm::JsonLines, u"jsonl", u".jsonl", 0, u"JSON Lines, one object per file", true,
        [](const WriterSetup& setup) -> WriterPointer { return std::make_unique<JsonLinesWriter>(setup.firstLine); } },
    { OutputForm::Csv, u"csv", u".csv", 0, u"comma-separated values, as columns, no limits", true,
        [](const WriterSetup& setup) -> WriterPointer { return std::make_unique<CsvWriter>(setup.spreadsheets); } },
    { OutputForm::Sqlite, u"sqlite", u".sqlite", 0, u"an SQLite database of every file and field", false,
        [](const WriterSetup&) -> WriterPointer { return std::make_unique<SqliteWriter>(); } },
};

} // namespace

std::span<const OutputFormRow> outputForms()
{
    // The table has static storage, so spans, references and pointers to its rows stay valid while
    // the program runs.
    return kForms;
}

const OutputFormRow& outputFormRow(OutputForm form)
{
    // Searched by value because the rows do not follow the enum: JsonLines is second there but
    // fourth here.
    const auto* row = std::find_if(std::begin(kForms), std::end(kForms), [&](const auto& r) { return r.form == form; });
    // Every enumerator must have a row, as release builds usually compile this check out.
    Q_ASSERT(row != std::end(kForms));
    return *row;
}

const OutputFormRow* outputFormNamed(QStringView name)
{
    // The match is exact: "csv" finds its row, "CSV" gives null.
    const auto* row = std::find_if(std::begin(kForms), std::end(kForms), [&](const auto& r) { return r.name == name; });
    return row == std::end(kForms) ? nullptr : row;
}

} // namespace corvane
