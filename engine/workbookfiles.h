#pragma once

#include "engine/sheetdata.h"

#include <QByteArray>
#include <QString>

namespace corvane {

/// The Workbook stream of an Excel 97-2003 workbook (BIFF8) holding one sheet,
/// "Sheet1". The sheet must fit the format's limits.
QByteArray buildBiff8Workbook(const SheetData& sheet);

/// Writes a workbook stream into an OLE2 compound file at `path`. Throws Failure.
void writeCompoundFile(const QString& path, const QByteArray& workbookStream);

/// Writes the sheet as an Excel 97-2003 workbook (.xls). Throws Failure.
void writeXls(const QString& path, const SheetData& sheet);

/// Writes the sheet as an Excel 2007+ workbook (.xlsx). Throws Failure.
void writeXlsx(const QString& path, const SheetData& sheet);

} // namespace corvane
