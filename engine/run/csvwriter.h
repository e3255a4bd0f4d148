#pragma once

#include "engine/run/workbookwriter.h"

namespace corvane {

/// Comma-separated values: the layout by column without a workbook's row and column
/// limits (writeCsv()). Row 1 names the fields as the filter and JSON Lines name them,
/// without the report's padding; a cell that a spreadsheet program would run as a
/// formula is written so that it shows as text (csvCellText()).
class CsvWriter : public WorkbookWriter {
public:
    explicit CsvWriter(SpreadsheetFactory spreadsheets)
        : WorkbookWriter(WorkbookLayout::ByColumn, csvSheetFormat(), std::move(spreadsheets))
    {
    }

protected:
    QString columnName(const QString& reportName) const override;
};

} // namespace corvane
