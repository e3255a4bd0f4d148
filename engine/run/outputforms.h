#pragma once

#include <QString>
#include <QStringView>

#include <memory>
#include <span>

namespace corvane {

class OutputWriter;
struct WriterSetup;

/// What a run writes: the one choice that the window, the command line and a merge all
/// make. Each form is one row of outputForms().
enum class OutputForm {
    Text,      ///< the report lines kept, under a "File:" heading per input
    JsonLines, ///< one JSON object per input
    Rows,      ///< a workbook, one row per field
    Columns,   ///< a workbook, one row per input and one column per field
    Csv,       ///< the layout by column as comma-separated values
    Sqlite,    ///< an SQLite database of every file and field
};

/// One output form: everything outside its writer that knows it by name.
struct OutputFormRow {
    OutputForm form;
    QStringView name;          ///< the word that names it on the command line
    QStringView extension;     ///< of its output files, with the dot
    /// The bytes the extension may gain when a file is saved (a workbook too large for
    /// ".xls" is saved as ".xlsx"): a name is fitted to the file system with room for them.
    qsizetype extensionGrowth;
    QStringView summary;       ///< what it saves, in a few words, for the usage text
    bool perFile;              ///< it can be written one output per input
    std::unique_ptr<OutputWriter> (*makeWriter)(const WriterSetup& setup);
};

/// Every output form, in the order the usage text lists them.
std::span<const OutputFormRow> outputForms();
/// The row of a form.
const OutputFormRow& outputFormRow(OutputForm form);
/// The row of the form the command line names so; null when none is.
const OutputFormRow* outputFormNamed(QStringView name);

} // namespace corvane
