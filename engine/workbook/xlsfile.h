#pragma once

#include "engine/workbook/sheetdata.h"

#include <QString>

namespace corvane {

/// Limits of the Excel 97-2003 format.
inline constexpr int kMaxXlsRows = 65536;
inline constexpr int kMaxXlsColumns = 256;

/// Writes the sheet as an Excel 97-2003 workbook (.xls): an OLE2 compound file whose
/// Workbook stream (BIFF8) holds one sheet, "Sheet1". The sheet must fit the format's
/// limits. Memory holds the sheet's distinct texts, not its cells. Throws Failure.
void writeXls(const QString& path, const SheetData& sheet);

} // namespace corvane
