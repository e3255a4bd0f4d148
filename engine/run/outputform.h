#pragma once

#include <QString>

namespace corvane {

/// What a run writes: the one choice that the window, the command line and a merge all
/// make, and the only one that picks a writer.
enum class OutputForm {
    Text,      ///< the report lines kept, under a "File:" heading per input (".txt")
    JsonLines, ///< one JSON object per input (".jsonl")
    Rows,      ///< a workbook, one row per field (".xls", ".xlsx" when too large)
    Columns,   ///< a workbook, one row per input and one column per field
    Csv,       ///< the layout by column as comma-separated values (".csv")
};

/// True for the forms written through a sheet: the workbooks and CSV.
constexpr bool writesSheets(OutputForm form)
{
    return form == OutputForm::Rows || form == OutputForm::Columns || form == OutputForm::Csv;
}

/// The extension of the form's output files, with its dot.
QString outputExtension(OutputForm form);
/// The bytes the extension may gain when a file of the form is saved: a workbook too
/// large for ".xls" is saved as ".xlsx". A name is fitted to the file system with room
/// for them.
qsizetype outputExtensionGrowth(OutputForm form);

} // namespace corvane
