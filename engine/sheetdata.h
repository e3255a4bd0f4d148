#pragma once

#include <QString>

#include <map>

namespace corvane {

/// One cell as a workbook stores it.
struct CellData {
    QString text;
    bool leftAligned = false;
};

/// The content of one worksheet: cells by 0-based row and column, and the widths of
/// fitted columns in 1/256 of a character.
struct SheetData {
    std::map<int, std::map<int, CellData>> rows;
    std::map<int, int> columnWidths;
    /// Leading columns that name the row (the "File" column), repeated on every sheet
    /// when the columns run over several sheets.
    int repeatedColumns = 0;

    int rowCount() const { return rows.empty() ? 0 : rows.rbegin()->first + 1; }
    int columnCount() const;
};

/// The most characters a cell holds; longer text is cut there.
inline constexpr int kMaxCellText = 32767;

/// A cell's text as stored: cut at kMaxCellText characters, never inside a pair of
/// surrogates.
QString clippedCellText(const QString& text);

/// Limits of the Excel 97-2003 format.
inline constexpr int kMaxXlsRows = 65536;
inline constexpr int kMaxXlsColumns = 256;

/// The width of a text in pixels in the workbook's default font (Arial 10 at 96 dpi).
double textWidthPixels(QStringView text);

/// The column width that fits a text, in 1/256 of a character (255 characters at most).
int fittedColumnWidth(double pixels);

} // namespace corvane
