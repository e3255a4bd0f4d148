#pragma once

#include "engine/workbook/sheetdata.h"
#include "engine/workbook/sheetformat.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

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
    /// number (numberDecimals()), shown with the very same text; text otherwise.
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

/// The same workbook name in the other format: "a.xls" for "a.xlsx" and back; empty
/// for other names.
QString twinPath(const QString& path);

/// The spreadsheet application the run drives: an in-process engine that writes real
/// workbooks, with the object model of a spreadsheet program's automation.
class SpreadsheetApplication {
public:
    virtual ~SpreadsheetApplication() = default;
    /// Workbooks.add: a new empty workbook, which becomes the active one.
    virtual Workbook& addWorkbook();
    /// activeWorkbook; throws Failure when there is none.
    virtual Workbook& activeWorkbook();
    /// activeSheet of the active workbook.
    Worksheet& activeSheet() { return activeWorkbook().activeSheet(); }
    virtual void quit();

private:
    std::vector<std::unique_ptr<Workbook>> m_workbooks;
    Workbook* m_active = nullptr;
};

/// Creates the spreadsheet application; throws Failure when it cannot be created.
using SpreadsheetFactory = std::function<std::unique_ptr<SpreadsheetApplication>()>;

/// The factory of the in-process engine, which can always be created.
SpreadsheetFactory defaultSpreadsheetFactory();

} // namespace corvane
