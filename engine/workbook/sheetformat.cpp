/*
 * Saves a sheet as an Excel workbook or as comma-separated values behind one interface. Both
 * formats settle the final path first, refuse one where a folder stands, and then call their
 * writer. The Excel format also picks between its two writers by the sheet's rows and columns, and
 * reports that choice in SavedSheet.
 */
#include "engine/workbook/sheetformat.h"

#include "engine/base/failure.h"
#include "engine/base/fileoperations.h"
#include "engine/workbook/celltext.h"
#include "engine/workbook/csvfile.h"
#include "engine/workbook/xlsfile.h"
#include "engine/workbook/xlsxfile.h"

#include <QFileInfo>

namespace corvane {

namespace {

class ExcelSheetFormat : public SheetFormat {
public:
    SavedSheet save(const QString& fileName, const SheetData& data) const override
    {
        QString path = fileName;
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".xls");
        const bool fits = data.rowCount() <= kMaxXlsRows && data.columnCount() <= kMaxXlsColumns;
        if (!fits) {
            // "a.xls" loses four characters and becomes "a.xlsx", while "a.dat" keeps its suffix
            // and becomes "a.dat.xlsx".
            const QString base = QFileInfo(path).suffix().compare(u"xls", Qt::CaseInsensitive) == 0 ? path.chopped(4) : path;
            path = base + QStringLiteral(".xlsx");
        }
        // Tested after the size check, because that may have changed the name.
        if (isFolderPath(path))
            throw Failure(QStringLiteral("Cannot save the workbook %1: a folder of that name exists").arg(path),
                Failure::Kind::NameInUse);
        SavedSheet saved { path, !fits, 1 };
        // The other format's file is removed after the writer returns, so a writer that throws
        // leaves it in place.
        if (fits)
            writeXls(path, data);
        else
            saved.sheets = writeXlsx(path, data);
        // The same name in the other format is an older result: it would pass for this one.
        removeFile(twinPath(path));
        return saved;
    }
    qsizetype cellTextLimit() const override { return kMaxCellText; }
};

class CsvSheetFormat : public SheetFormat {
public:
    SavedSheet save(const QString& fileName, const SheetData& data) const override
    {
        QString path = fileName;
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".csv");
        if (isFolderPath(path))
            throw Failure(QStringLiteral("Cannot save %1: a folder of that name exists").arg(path), Failure::Kind::NameInUse);
        writeCsv(path, data);
        return { path, false, 1 };
    }
    qsizetype cellTextLimit() const override { return 0; }
};

} // namespace

const SheetFormat& excelSheetFormat()
{
    // The object lives until the program ends, so a Workbook can keep a pointer to it.
    static const ExcelSheetFormat format;
    return format;
}

const SheetFormat& csvSheetFormat()
{
    static const CsvSheetFormat format;
    return format;
}

QString twinPath(const QString& path)
{
    // The extensions differ by their last letter alone, so the rest keeps its spelling: "A.XLSX"
    // gives "A.XLS".
    if (path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        return path.chopped(1);
    if (path.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive))
        return path + u'x';
    return {};
}

} // namespace corvane
