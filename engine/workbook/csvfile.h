#pragma once

#include "engine/workbook/sheetdata.h"

#include <QString>

namespace corvane {

/// A cell's text as comma-separated values hold it: a text that a spreadsheet program
/// would run as a formula (one that begins with "=", "@", a tab, a CR, or "+" or "-"
/// other than a signed number such as "-0.3") gets a leading "'", so that it shows as
/// text, and so does a text that begins with "'": one leading "'" taken off a cell that
/// begins with one gives the text back. Every other text is left as it is.
QString csvCellText(const QString& text);

/// Writes the sheet as comma-separated values (RFC 4180): UTF-8, CR LF line ends, a
/// field quoted when it holds a comma, a quote or a line break, every cell whole but for
/// csvCellText()'s quote before a formula. Throws Failure.
void writeCsv(const QString& path, const SheetData& sheet);

} // namespace corvane
