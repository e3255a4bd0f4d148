#pragma once

#include "engine/workbook/sheetdata.h"

#include <QString>

namespace corvane {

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

/// Writes the sheet as an Excel 2007+ workbook (.xlsx), in as many sheets as it needs;
/// returns their number. Throws Failure, also when a cell could not be written.
int writeXlsx(const QString& path, const SheetData& sheet);

/// A cell's text as an .xlsx file stores it, at most kMaxCellText characters: text that
/// reads like the format's "_xHHHH_" escape is escaped itself (readers that decode the
/// escapes show it as it is), a character XML cannot hold shows as ".", and a text too
/// long for a cell is cut, once escaped, before the first character that does not fit.
QString xlsxCellText(const QString& text);

} // namespace corvane
