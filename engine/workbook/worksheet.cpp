#include "engine/workbook/worksheet.h"

#include "engine/base/failure.h"
#include "engine/workbook/columnwidth.h"

namespace corvane {

void Worksheet::setCell(int row, int column, const QString& text)
{
    if (row < 1 || column < 1)
        throw Failure(QStringLiteral("Application-defined or object-defined error"));
    m_data.setText(row - 1, column - 1, text);
}

void Worksheet::setValue(int row, int column, const QString& text)
{
    if (row < 1 || column < 1)
        throw Failure(QStringLiteral("Application-defined or object-defined error"));
    m_data.setText(row - 1, column - 1, text, true);
}

void Worksheet::setHorizontalAlignment(int row, int column, int value)
{
    if (row < 1 || column < 1)
        throw Failure(QStringLiteral("Application-defined or object-defined error"));
    m_data.setLeftAligned(row - 1, column - 1, value == xlLeft);
}

void Worksheet::autofitColumns()
{
    // The widest text of each column is kept as cells are written: fitting costs one
    // step per column, however many cells the sheet has.
    m_data.columnWidths.clear();
    for (const auto& [col, pixels] : m_data.widestText()) {
        if (pixels > 0)
            m_data.columnWidths[col] = fittedColumnWidth(pixels);
    }
}

} // namespace corvane
