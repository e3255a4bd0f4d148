#include "engine/workbook/workbook.h"

#include "engine/base/failure.h"
#include "engine/base/fileoperations.h"
#include "engine/workbook/celltext.h"
#include "engine/workbook/columnwidth.h"
#include "engine/workbook/csvfile.h"
#include "engine/workbook/xlsfile.h"
#include "engine/workbook/xlsxfile.h"

#include <QFileInfo>

#include <algorithm>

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

void Workbook::saveAs(const QString& fileName)
{
    const SavedSheet saved = m_format->save(fileName, m_sheet.data());
    m_savedPath = saved.path;
    m_largerFormat = saved.largerFormat;
    m_sheetCount = saved.sheets;
}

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
            const QString base = QFileInfo(path).suffix().compare(u"xls", Qt::CaseInsensitive) == 0 ? path.chopped(4) : path;
            path = base + QStringLiteral(".xlsx");
        }
        if (isFolderPath(path))
            throw Failure(QStringLiteral("Cannot save the workbook %1: a folder of that name exists").arg(path),
                Failure::Kind::NameInUse);
        SavedSheet saved { path, !fits, 1 };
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
    if (path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        return path.chopped(1);
    if (path.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive))
        return path + u'x';
    return {};
}

Workbook& SpreadsheetApplication::addWorkbook()
{
    // Closed workbooks are gone for good: their cells need not be kept.
    std::erase_if(m_workbooks, [](const auto& workbook) { return workbook->isClosed(); });
    m_workbooks.push_back(std::make_unique<Workbook>());
    m_active = m_workbooks.back().get();
    return *m_active;
}

Workbook& SpreadsheetApplication::activeWorkbook()
{
    if (m_active && m_active->isClosed()) {
        // Closing the active workbook makes the last one still open active.
        m_active = nullptr;
        for (auto it = m_workbooks.rbegin(); it != m_workbooks.rend() && !m_active; ++it) {
            if (!(*it)->isClosed())
                m_active = it->get();
        }
    }
    if (!m_active)
        throw Failure(QStringLiteral("Object variable or With block variable not set"));
    return *m_active;
}

void SpreadsheetApplication::quit()
{
    m_workbooks.clear();
    m_active = nullptr;
}

SpreadsheetFactory defaultSpreadsheetFactory()
{
    return [] { return std::make_unique<SpreadsheetApplication>(); };
}

} // namespace corvane
