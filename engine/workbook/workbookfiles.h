#pragma once

#include "engine/workbook/sheetdata.h"

#include <QByteArray>
#include <QString>

namespace corvane {

/// Writes the sheet as an Excel 97-2003 workbook (.xls): an OLE2 compound file whose
/// Workbook stream (BIFF8) holds one sheet, "Sheet1". The sheet must fit the format's
/// limits. Memory holds the sheet's distinct texts, not its cells. Throws Failure.
void writeXls(const QString& path, const SheetData& sheet);

/// Limits of one sheet of the Excel 2007+ format.
inline constexpr int kMaxXlsxRows = 1048576;
inline constexpr int kMaxXlsxColumns = 16384;

/// Where a column of a sheet too wide for one .xlsx sheet goes: the first sheet takes
/// the first kMaxXlsxColumns columns; each further sheet starts with the `repeated`
/// leading columns (the "File" column) and takes the next ones.
class XlsxSheetGrid {
public:
    explicit XlsxSheetGrid(int repeated)
        : m_repeated(repeated)
    {
    }
    int repeated() const { return m_repeated; }
    int sheetOfColumn(int col) const
    {
        return col < kMaxXlsxColumns ? 0 : 1 + (col - kMaxXlsxColumns) / (kMaxXlsxColumns - m_repeated);
    }
    int columnInSheet(int col) const
    {
        return col < kMaxXlsxColumns ? col : m_repeated + (col - kMaxXlsxColumns) % (kMaxXlsxColumns - m_repeated);
    }

private:
    int m_repeated;
};

/// A cell's text as comma-separated values hold it: a text that a spreadsheet program
/// would run as a formula (one that begins with "=", "@", a tab, a CR, or "+" or "-"
/// other than a signed number such as "-0.3") gets a leading "'", so that it shows as
/// text; every other text is left as it is.
QString csvCellText(const QString& text);

/// Where a row of a sheet too long for one .xlsx sheet goes: the first sheet takes the
/// first kMaxXlsxRows rows; with a header row, each further sheet starts with it and
/// takes the next kMaxXlsxRows - 1 rows.
class XlsxRowGrid {
public:
    explicit XlsxRowGrid(bool headerRow)
        : m_header(headerRow ? 1 : 0)
    {
    }
    /// True for the header row, which every sheet of rows begins with.
    bool repeats(int row) const { return m_header == 1 && row == 0; }
    int sheetOfRow(int row) const { return row < kMaxXlsxRows ? 0 : 1 + (row - kMaxXlsxRows) / (kMaxXlsxRows - m_header); }
    int rowInSheet(int row) const
    {
        return row < kMaxXlsxRows ? row : m_header + (row - kMaxXlsxRows) % (kMaxXlsxRows - m_header);
    }
    int sheetCount(int rows) const { return rows <= 0 ? 1 : sheetOfRow(rows - 1) + 1; }

private:
    int m_header;
};

/// Writes the sheet as comma-separated values (RFC 4180): UTF-8, CR LF line ends, a
/// field quoted when it holds a comma, a quote or a line break, every cell whole but for
/// csvCellText()'s quote before a formula. Throws Failure.
void writeCsv(const QString& path, const SheetData& sheet);

/// Writes the sheet as an Excel 2007+ workbook (.xlsx), in as many sheets as it needs;
/// returns their number. Throws Failure, also when a cell could not be written.
int writeXlsx(const QString& path, const SheetData& sheet);

/// A cell's text as an .xlsx file stores it, at most kMaxCellText characters: text that
/// reads like the format's "_xHHHH_" escape is escaped itself (readers that decode the
/// escapes show it as it is), a character XML cannot hold shows as ".", and a text too
/// long for a cell is cut, once escaped, before the first character that does not fit.
QString xlsxCellText(const QString& text);

} // namespace corvane
