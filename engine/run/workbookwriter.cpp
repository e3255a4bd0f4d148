#include "engine/run/workbookwriter.h"

#include "engine/base/outputfile.h"
#include "engine/base/failure.h"
#include "engine/base/localtext.h"
#include "engine/base/fileoperations.h"
#include "engine/base/paths.h"
#include "engine/workbook/celltext.h"

namespace corvane {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Saves the active workbook; when something at its name is in the way, under numbered
// names without extension (the workbook adds its own), a bounded number of times. A
// numbered name where a file already stands, in either format, is passed over: it would
// replace that file. A failure no other name can mend (a full disk, a cell the format
// cannot hold) is not tried again.
void saveWorkbook(SpreadsheetApplication& app, const QString& name)
{
    try {
        app.activeWorkbook().saveAs(name);
        return;
    } catch (const Failure& first) {
        if (first.kind() != Failure::Kind::NameInUse)
            throw;
        constexpr int kRetries = 20;
        int tries = 0;
        for (int n = 1; tries < kRetries && n < 100000; ++n) {
            const QString candidate = stripExtension(name) + QString::number(n);
            if (fileExists(candidate + QStringLiteral(".xls")) || fileExists(candidate + QStringLiteral(".xlsx"))
                || fileExists(candidate))
                continue;
            ++tries;
            try {
                app.activeWorkbook().saveAs(candidate);
                return;
            } catch (const Failure& again) {
                if (again.kind() == Failure::Kind::NoRoom)
                    throw;
            }
        }
        throw Failure(first.description(), first.kind());
    }
}

} // namespace

// The column of a name's next occurrence in the file: a name the file repeats takes the
// columns of that name in order, and a new column after the others when it has none left.
int WorkbookWriter::ColumnHeader::columnFor(const QString& name)
{
    const int occurrence = ++m_seen[name];
    QList<int>& columns = m_columns[name];
    if (occurrence > columns.size())
        columns.append(++m_count + 1);
    return columns[occurrence - 1];
}

WorkbookWriter::WorkbookWriter(WorkbookLayout layout, const SheetFormat& format, SpreadsheetFactory spreadsheets)
    : m_layout(layout)
    , m_format(format)
    , m_spreadsheets(std::move(spreadsheets))
{
}

void WorkbookWriter::open()
{
    m_application = m_spreadsheets();
    m_application->addWorkbook().setFormat(m_format);
}

void WorkbookWriter::setOutputForAll(const QString& path)
{
    OutputWriter::setOutputForAll(path);
    m_row = 1;
}

void WorkbookWriter::chooseLayout(bool oneForAll, bool filtered)
{
    m_columnLayout = (oneForAll && filtered) || m_layout == WorkbookLayout::ByColumn;
    // One workbook for all files by column names each row in its "File" column.
    if (m_columnLayout && oneForAll) {
        app().activeWorkbook().setRepeatedColumns(1);
        app().activeWorkbook().setHeaderRow(true);
    }
}

void WorkbookWriter::beginFile()
{
    m_ownOutput = false;
    m_header.startFile();
}

void WorkbookWriter::startOwnOutput()
{
    m_ownOutput = true;
    app().addWorkbook().setFormat(m_format);
    m_row = 1;
    if (m_columnLayout) {
        m_column = 1;
        app().activeWorkbook().setHeaderRow(true);
    }
}

// Runs what keeps a file's cells; a failure leaves the workbook with a gap, so the run
// ends rather than go on.
template <typename Keep>
void WorkbookWriter::keepCells(Keep&& keep)
{
    try {
        keep();
    } catch (const Failure&) {
        m_broken = true;
        throw;
    }
}

void WorkbookWriter::writeHeading(const QString& input)
{
    keepCells([&] { writeHeadingCells(input); });
}

void WorkbookWriter::keepLine(const KeptLine& kept)
{
    keepCells([&] { keepLineCells(kept); });
}

void WorkbookWriter::writeHeadingCells(const QString& input)
{
    Worksheet& sheet = app().activeSheet();
    if (m_columnLayout) {
        m_column = 1;
        sheet.setCell(1, 1, QStringLiteral("File"));
        sheet.setHorizontalAlignment(1, 1, xlLeft);
        sheet.setCell(m_row + 1, 1, displayText(input));
        sheet.setHorizontalAlignment(m_row + 1, 1, xlLeft);
        m_column = 2;
    } else {
        sheet.setCell(m_row, 1, QStringLiteral("File: ") + displayText(input));
        sheet.setHorizontalAlignment(m_row, 1, xlLeft);
        m_row = m_row + 1;
    }
}

QString WorkbookWriter::columnName(const QString& reportName) const
{
    return displayText(reportName);
}

void WorkbookWriter::keepLineCells(const KeptLine& kept)
{
    Worksheet& sheet = app().activeSheet();
    const QString cellValue = displayText(kept.value);
    const qsizetype cellLimit = m_format.cellTextLimit();
    if (cellLimit > 0 && cellValue.size() > cellLimit) {
        ++m_cutCells;
        const QString field = withinLine(trimSpaces(displayText(kept.name)));
        if (!m_cutFields.contains(field))
            m_cutFields.append(field);
    }
    if (m_columnLayout) {
        const QString cellName = columnName(kept.name);
        const int at = m_ownOutput ? m_column : m_header.columnFor(cellName);
        sheet.setCell(1, at, cellName);
        sheet.setHorizontalAlignment(1, at, xlLeft);
        sheet.setValue(m_row + 1, at, cellValue);
        sheet.setHorizontalAlignment(m_row + 1, at, xlLeft);
        m_column = at + 1;
    } else {
        sheet.setCell(m_row, 1, displayText(kept.name));
        sheet.setHorizontalAlignment(m_row, 1, xlLeft);
        sheet.setValue(m_row, 2, cellValue);
        sheet.setHorizontalAlignment(m_row, 2, xlLeft);
        m_row = m_row + 1;
    }
}

void WorkbookWriter::endFile(const FinishedFile& file)
{
    m_row = m_row + 1;
    app().activeSheet().autofitColumns();
    if (!file.ownOutput.isEmpty())
        saveAndClose(file.ownOutput);
}

void WorkbookWriter::finish()
{
    if (!m_pathForAll.isEmpty())
        saveAndClose(m_pathForAll);
}

void WorkbookWriter::release()
{
    app().quit();
    m_application.reset();
}

QString WorkbookWriter::savedOtherwise() const
{
    QString report;
    if (m_cutCells > 0) {
        report += QStringLiteral("\r\n\r\n%L1 value(s) were cut at %L2 characters, the most a workbook cell holds (text, "
                                 "CSV and JSON Lines keep them whole), in the field(s):")
                      .arg(m_cutCells)
                      .arg(m_format.cellTextLimit())
            + kCrLf + m_cutFields.join(kCrLf);
    }
    report += otherNames();
    if (!m_largerFormat.isEmpty()) {
        report += QStringLiteral("\r\n\r\nToo large for the Excel 97-2003 format, saved in the Excel 2007+ "
                                 "format instead:")
            + kCrLf + m_largerFormat.join(kCrLf);
    }
    return report;
}

SpreadsheetApplication& WorkbookWriter::app()
{
    if (!m_application)
        throw Failure(QStringLiteral("Object variable or With block variable not set"));
    return *m_application;
}

// Saves and closes the active workbook under the output path, noting a workbook saved
// in the larger format or under another name for the message.
void WorkbookWriter::saveAndClose(const QString& path)
{
    ensureFolderOf(path);
    saveWorkbook(app(), path);
    const Workbook& saved = app().activeWorkbook();
    const QString where = withinLine(saved.savedPath());
    if (saved.savedInLargerFormat()) {
        const int sheets = saved.savedSheetCount();
        m_largerFormat.append(sheets > 1 ? QStringLiteral("%1 (it holds %2 sheets: the data goes on from one sheet "
                                                          "to the next)")
                                               .arg(where)
                                               .arg(sheets)
                                         : where);
    }
    noteSavedAs(path, saved.savedPath());
    app().activeWorkbook().close();
}

} // namespace corvane
