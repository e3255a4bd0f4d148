#pragma once

#include "engine/workbook/sheetdata.h"
#include "engine/workbook/sheetformat.h"
#include "engine/workbook/worksheet.h"

#include <QString>

namespace corvane {

/// One workbook of the application.
class Workbook {
public:
    /// `memoryBytes`: how much of its cells the sheet keeps in memory (SheetData).
    explicit Workbook(qsizetype memoryBytes = kSheetMemoryBytes)
        : m_sheet(memoryBytes)
    {
    }
    Worksheet& activeSheet() { return m_sheet; }
    /// Saves the workbook in its format (excelSheetFormat() unless set). Throws Failure
    /// when it cannot be saved.
    void saveAs(const QString& fileName);
    void setFormat(const SheetFormat& format) { m_format = &format; }
    void close() { m_closed = true; }
    bool isClosed() const { return m_closed; }
    /// Where the last save wrote, and whether it changed to the larger format.
    const QString& savedPath() const { return m_savedPath; }
    bool savedInLargerFormat() const { return m_largerFormat; }
    /// How many sheets the last save wrote (more than one only in the larger format).
    int savedSheetCount() const { return m_sheetCount; }
    /// The leading columns to repeat when the columns run over several sheets.
    void setRepeatedColumns(int count) { m_sheet.setRepeatedColumns(count); }
    /// Row 1 names the columns (the column layout): it stays in view and filters.
    void setHeaderRow(bool header) { m_sheet.setHeaderRow(header); }

private:
    Worksheet m_sheet;
    const SheetFormat* m_format = &excelSheetFormat();
    QString m_savedPath;
    bool m_largerFormat = false;
    int m_sheetCount = 1;
    bool m_closed = false;
};

} // namespace corvane
