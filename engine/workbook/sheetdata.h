#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QTemporaryFile;

namespace corvane {

/// One cell as a workbook stores it.
struct CellData {
    QString text;
    bool leftAligned = false;
    /// A field's value: stored as a number when its text is a plain decimal number
    /// (numberShape()), as text otherwise.
    bool value = false;
};

/// The content of one worksheet: cells by 0-based row and column, the widest text of
/// each column (kept up to date as cells are written, each text measured once), and
/// the widths of fitted columns in 1/256 of a character.
///
/// The bytes of cells a sheet keeps in memory before it moves them to a temporary file.
inline constexpr qsizetype kSheetMemoryBytes = 4 << 20;

/// Rows written in order (any cell of the row in hand, or of row 1 at any time: both
/// layouts write so) are kept as a compact log that goes to a temporary file once it
/// grows large, so a sheet takes little memory at any size. The first cell written to
/// an earlier row moves every cell into a map.
class SheetData {
public:
    /// `memoryBytes`: how much of the log stays in memory before it goes to the file.
    explicit SheetData(qsizetype memoryBytes = kSheetMemoryBytes);
    ~SheetData();
    SheetData(const SheetData&) = delete;
    SheetData& operator=(const SheetData&) = delete;

    /// Cell (row, column) := text; 0-based. The column's widest text follows. A field's
    /// `value` may be stored as a number (CellData::value).
    void setText(int row, int column, const QString& text, bool value = false);
    /// Sets the cell's alignment (the cell is created empty when missing).
    void setLeftAligned(int row, int column, bool left);

    /// Every cell in reading order: by row, then by column.
    void forEachCell(const std::function<void(int row, int column, const CellData& cell)>& visit) const;

    int rowCount() const { return m_rowCount; }
    int columnCount() const { return m_columnCount; }

    /// The widest text of each column so far, in pixels (columns with text only).
    const std::map<int, double>& widestText() const;

    std::map<int, int> columnWidths;
    /// Leading columns that name the row (the "File" column), repeated on every sheet
    /// when the columns run over several sheets.
    int repeatedColumns = 0;
    /// Row 1 names the columns: it stays in view when the rows scroll (frozen), and
    /// offers the spreadsheet's filter buttons where the format allows.
    bool headerRow = false;

private:
    CellData& cellAt(int row, int column);
    void logPendingRow();
    void moveLogToMap();
    void spill();
    void measure(int column, const QString& oldText, const QString& newText);
    void readLog(const std::function<void(int row, int column, const CellData& cell)>& visit) const;

    // Row 1 (a header row, written as new columns appear) and the row in hand stay in
    // memory; rows before it are the log: records of row, column, flags, length and
    // UTF-16 text, in reading order.
    bool m_logging = true;
    std::map<int, CellData> m_header;
    int m_pendingRow = 1;
    std::map<int, CellData> m_pending;
    QByteArray m_log;
    std::unique_ptr<QTemporaryFile> m_spill;
    qsizetype m_spillThreshold;

    std::map<int, std::map<int, CellData>> m_rows;

    int m_rowCount = 0;
    int m_columnCount = 0;
    mutable std::map<int, double> m_widest;
    mutable std::map<int, bool> m_stale; // columns whose widest text shrank: measured again
};

} // namespace corvane
