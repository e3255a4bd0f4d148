#pragma once

#include "engine/workbook/workbook.h"
#include "engine/workbook/worksheet.h"

#include <functional>
#include <memory>
#include <vector>

namespace corvane {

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
