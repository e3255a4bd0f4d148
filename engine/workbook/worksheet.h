#pragma once

#include "engine/workbook/sheetdata.h"

#include <QString>

namespace corvane {

/// The left alignment constant of the workbook object model.
inline constexpr int xlLeft = -4131;

/// The active sheet of a workbook: cells addressed from (1, 1).
class Worksheet {
public:
    explicit Worksheet(qsizetype memoryBytes = kSheetMemoryBytes)
        : m_data(memoryBytes)
    {
    }
    /// Cells(row, column) := text.
    void setCell(int row, int column, const QString& text);
    /// Cells(row, column) := a field's value: a number when its text is a plain decimal
    /// number (numberShape()), shown with the very same text; text otherwise.
    void setValue(int row, int column, const QString& text);
    /// Cells(row, column).HorizontalAlignment := value.
    void setHorizontalAlignment(int row, int column, int value);
    /// Columns.Autofit: every column's width fits its cells.
    void autofitColumns();

    const SheetData& data() const { return m_data; }
    void setRepeatedColumns(int count) { m_data.repeatedColumns = count; }
    void setHeaderRow(bool header) { m_data.headerRow = header; }

private:
    SheetData m_data;
};

} // namespace corvane
