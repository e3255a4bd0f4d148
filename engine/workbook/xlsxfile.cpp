#include "engine/workbook/xlsxfile.h"

#include "engine/base/failure.h"
#include "engine/base/outputfile.h"
#include "engine/base/fileoperations.h"
#include "engine/workbook/celltext.h"

#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <map>

namespace corvane {

namespace {

// The formats of a workbook's cells: text in the font their widths are measured in
// (Arial 10, as in .xls), left-aligned or not, and numbers shown with as many decimals
// as their text has, and its "+" where it has one.
class XlsxFormats {
public:
    explicit XlsxFormats(lxw_workbook* workbook)
        : m_workbook(workbook)
        , m_plain(add(false))
        , m_left(add(true))
    {
    }

    lxw_format* text(bool leftAligned) const { return leftAligned ? m_left : m_plain; }

    lxw_format* number(bool leftAligned, const NumberShape& shape)
    {
        lxw_format*& format = m_numbers[{ leftAligned, numberFormatIndex(shape) }];
        if (!format) {
            format = add(leftAligned);
            format_set_num_format(format, numberFormat(shape).constData());
        }
        return format;
    }

private:
    lxw_format* add(bool leftAligned) const
    {
        lxw_format* format = workbook_add_format(m_workbook);
        format_set_font_name(format, "Arial");
        format_set_font_size(format, 10);
        if (leftAligned)
            format_set_align(format, LXW_ALIGN_LEFT);
        return format;
    }

    lxw_workbook* m_workbook;
    lxw_format* m_plain;
    lxw_format* m_left;
    std::map<std::pair<bool, int>, lxw_format*> m_numbers;
};

// The worksheets a sheet's cells go on, by sheet of rows and sheet of columns, with the
// column widths, and the header row frozen and filtering on each.
std::map<std::pair<int, int>, lxw_worksheet*> addXlsxSheets(lxw_workbook* workbook, const SheetData& sheet,
    const XlsxSheetGrid& grid, const XlsxRowGrid& rowGrid)
{
    std::map<std::pair<int, int>, lxw_worksheet*> sheets;
    const int rowSheets = rowGrid.sheetCount(sheet.rowCount());
    const int columnSheets = grid.sheetOfColumn(std::max(0, sheet.columnCount() - 1)) + 1;
    for (int r = 0; r < rowSheets; ++r) {
        for (int c = 0; c < columnSheets; ++c) {
            lxw_worksheet* worksheet = workbook_add_worksheet(workbook, nullptr);
            sheets[{ r, c }] = worksheet;
            // The header row stays in view and filters on every sheet.
            if (sheet.headerRow) {
                const int lastRow = r + 1 < rowSheets ? kMaxXlsxRows - 1 : rowGrid.rowInSheet(std::max(0, sheet.rowCount() - 1));
                const int lastColumn = c + 1 < columnSheets ? kMaxXlsxColumns - 1
                                                            : std::max(0, grid.columnInSheet(sheet.columnCount() - 1));
                worksheet_freeze_panes(worksheet, 1, 0);
                worksheet_autofilter(worksheet, 0, 0, lxw_row_t(std::max(0, lastRow)), lxw_col_t(lastColumn));
            }
            for (const auto& [col, width] : sheet.columnWidths) {
                const bool repeated = col < grid.repeated();
                if (repeated || grid.sheetOfColumn(col) == c)
                    worksheet_set_column(worksheet, lxw_col_t(repeated ? col : grid.columnInSheet(col)),
                        lxw_col_t(repeated ? col : grid.columnInSheet(col)), width / 256.0, nullptr);
            }
        }
    }
    return sheets;
}

} // namespace

int writeXlsx(const QString& path, const SheetData& sheet)
{
    // The library writes to a name of its own choosing: a private folder, from which
    // the finished file is copied into a file created anew.
    QTemporaryDir scratch(temporaryRoot() + QStringLiteral("/corvane-XXXXXX"));
    if (!scratch.isValid())
        throw Failure(QStringLiteral("Cannot save the workbook %1: no private folder in %2: %3")
                          .arg(path, temporaryRoot(), scratch.errorString()));
    const QByteArray folder = QFile::encodeName(scratch.path());
    const QByteArray draft = folder + "/workbook.xlsx";
    // Cells come in reading order, which is all that the library's constant-memory mode
    // asks (each sheet gets its rows in order): memory stays flat however large.
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char*>(folder.constData());
    lxw_workbook* workbook = workbook_new_opt(draft.constData(), &options);
    if (!workbook)
        throw Failure(QStringLiteral("Cannot save the workbook %1").arg(path));
    XlsxFormats formats(workbook);

    // A sheet holds at most kMaxXlsxRows rows and kMaxXlsxColumns columns: the data goes
    // on in further sheets, the next rows below and the next columns beside, each
    // column sheet beginning with the repeated columns, and each sheet of further rows
    // beginning with the header row, when there is one.
    const XlsxSheetGrid grid(sheet.repeatedColumns);
    const XlsxRowGrid rowGrid(sheet.headerRow);
    const int rowSheets = rowGrid.sheetCount(sheet.rowCount());
    const int columnSheets = grid.sheetOfColumn(std::max(0, sheet.columnCount() - 1)) + 1;
    std::map<std::pair<int, int>, lxw_worksheet*> sheets = addXlsxSheets(workbook, sheet, grid, rowGrid);
    lxw_error cellError = LXW_NO_ERROR;
    const auto put = [&](int rowSheet, int columnSheet, int row, int col, const CellData& cell, const QByteArray& text) {
        lxw_worksheet* worksheet = sheets[{ rowSheet, columnSheet }];
        const std::optional<NumberShape> number = cell.value ? numberShape(cell.text) : std::nullopt;
        const lxw_error result = number
            ? worksheet_write_number(worksheet, lxw_row_t(row), lxw_col_t(col), number->value,
                formats.number(cell.leftAligned, *number))
            : worksheet_write_string(worksheet, lxw_row_t(row), lxw_col_t(col), text.constData(), formats.text(cell.leftAligned));
        if (result != LXW_NO_ERROR && cellError == LXW_NO_ERROR)
            cellError = result;
    };
    sheet.forEachCell([&](int row, int col, const CellData& cell) {
        const QByteArray text = xlsxCellText(cell.text).toUtf8();
        const int rowInSheet = rowGrid.rowInSheet(row);
        // The header row goes first on every sheet of rows.
        const int firstRowSheet = rowGrid.repeats(row) ? 0 : rowGrid.sheetOfRow(row);
        const int lastRowSheet = rowGrid.repeats(row) ? rowSheets - 1 : firstRowSheet;
        for (int rowSheet = firstRowSheet; rowSheet <= lastRowSheet; ++rowSheet) {
            if (col < grid.repeated()) {
                for (int c = 0; c < columnSheets; ++c)
                    put(rowSheet, c, rowInSheet, col, cell, text);
            } else {
                put(rowSheet, grid.sheetOfColumn(col), rowInSheet, grid.columnInSheet(col), cell, text);
            }
        }
    });
    const lxw_error result = workbook_close(workbook);
    if (cellError != LXW_NO_ERROR)
        throw Failure(QStringLiteral("Cannot save the workbook %1: %2").arg(path, QString::fromUtf8(lxw_strerror(cellError))));
    if (result != LXW_NO_ERROR)
        throw Failure(QStringLiteral("Cannot save the workbook %1: %2").arg(path, QString::fromUtf8(lxw_strerror(result))));
    copyIntoOutput(QFile::decodeName(draft), path);
    return int(sheets.size());
}

namespace {

// True when "_" at `at` starts text that reads like the format's "_xHHHH_" escape.
bool looksLikeEscape(const QString& text, qsizetype at)
{
    if (at + 6 >= text.size() || text[at + 1] != u'x' || text[at + 6] != u'_')
        return false;
    for (qsizetype k = at + 2; k < at + 6; ++k) {
        if (!isxdigit(text[k].unicode() < 0x80 ? int(text[k].unicode()) : 0))
            return false;
    }
    return true;
}

// True for the characters XML 1.0 cannot hold (most C0 controls, U+FFFE, U+FFFF), which
// no reader of the format accepts, and for CR, which XML turns into LF unless it is
// written as the format's "_x000D_" escape, which openpyxl and Gnumeric show as written.
bool unwritableInXml(char16_t unit)
{
    return (unit < 0x20 && unit != u'\t' && unit != u'\n') || unit == 0xFFFE || unit == 0xFFFF;
}

} // namespace

QString xlsxCellText(const QString& text)
{
    QString out;
    out.reserve(std::min<qsizetype>(text.size(), kMaxCellText));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        const qsizetype before = out.size();
        if (unit == u'_' && looksLikeEscape(text, i)) {
            // Kept as it is by escaping its leading "_" as "_x005F_".
            out += QStringLiteral("_x005F_");
        } else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out += text[i];
            out += text[++i];
        } else if (unwritableInXml(unit) || QChar::isSurrogate(unit)) {
            out += u'.'; // as ExifTool shows a control character
        } else {
            out += text[i];
        }
        // The limit holds for the text as stored: a cell longer than that is cut before
        // the first character that no longer fits whole.
        if (out.size() > kMaxCellText) {
            out.truncate(before);
            break;
        }
    }
    return out;
}

} // namespace corvane
