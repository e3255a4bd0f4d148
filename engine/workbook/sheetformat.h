#pragma once

#include "engine/workbook/sheetdata.h"

#include <QString>

namespace corvane {

/// Where a sheet was saved, and how.
struct SavedSheet {
    QString path;
    bool largerFormat = false; ///< too large for the usual format: saved in a larger one
    int sheets = 1;            ///< how many sheets the file holds
};

/// A file format a workbook's sheet is saved in.
class SheetFormat {
public:
    virtual ~SheetFormat() = default;
    /// Saves the sheet at `fileName` (the format's extension added when it has none), as
    /// a new file put in place only when whole. Throws Failure; Failure::Kind::NameInUse
    /// when a folder stands at the name.
    virtual SavedSheet save(const QString& fileName, const SheetData& sheet) const = 0;
    /// The most characters a cell holds; a longer text is cut. 0: no limit.
    virtual qsizetype cellTextLimit() const = 0;
};

/// The Excel formats: 97-2003 (".xls") for a sheet that fits it, else 2007+ (".xlsx")
/// under the same base name, in several sheets when even that format's sheet is full.
/// Saving one removes an older file of the same name in the other format.
const SheetFormat& excelSheetFormat();
/// Comma-separated values (writeCsv()), any number of rows and columns in one file.
const SheetFormat& csvSheetFormat();

/// The same workbook name in the other format: "a.xls" for "a.xlsx" and back; empty
/// for other names.
QString twinPath(const QString& path);

} // namespace corvane
