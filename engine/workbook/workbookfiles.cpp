#include "engine/workbook/workbookfiles.h"

#include "engine/base/errors.h"
#include "engine/base/textfiles.h"
#include "engine/base/paths.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <unistd.h>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>
#include <xlsxwriter.h>

#include <cctype>
#include <mutex>
#include <vector>

namespace corvane {

namespace {

constexpr int kMaxRecordData = 8224;

// Record types.
enum : quint16 {
    BOF = 0x0809,
    EOF_ = 0x000A,
    CODEPAGE = 0x0042,
    WINDOW1 = 0x003D,
    FONT = 0x0031,
    XF = 0x00E0,
    STYLE = 0x0293,
    BOUNDSHEET = 0x0085,
    SST = 0x00FC,
    CONTINUE = 0x003C,
    EXTSST = 0x00FF,
    WSBOOL = 0x0081,
    COLINFO = 0x007D,
    DIMENSIONS = 0x0200,
    ROW = 0x0208,
    LABELSST = 0x00FD,
    BLANK = 0x0201,
    WINDOW2 = 0x023E,
    PANE = 0x0041,
    SUPBOOK = 0x01AE,
    EXTERNSHEET = 0x0017,
    NAME = 0x0018,
    AUTOFILTERINFO = 0x009D,
};

constexpr quint16 kDefaultXf = 15;
constexpr quint16 kLeftXf = 16;

class Bytes {
public:
    QByteArray data;
    Bytes& u8(quint8 v)
    {
        data.append(char(v));
        return *this;
    }
    Bytes& u16(quint16 v) { return u8(v & 0xFF).u8(v >> 8); }
    Bytes& u32(quint32 v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& raw(const QByteArray& bytes)
    {
        data.append(bytes);
        return *this;
    }
};

void record(QByteArray& stream, quint16 type, const QByteArray& payload)
{
    Bytes header;
    header.u16(type).u16(quint16(payload.size()));
    stream.append(header.data);
    stream.append(payload);
}

bool fitsLatin1(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

QByteArray bof(quint16 type)
{
    return Bytes().u16(0x0600).u16(type).u16(0x0DBB).u16(0x07CC).u32(0).u32(6).data;
}

// The shared string table with its CONTINUE records and the EXTSST index.
struct SharedStrings {
    QStringList strings;
    QHash<QString, quint32> index;
    quint32 total = 0;

    quint32 add(const QString& text)
    {
        ++total;
        auto it = index.constFind(text);
        if (it != index.constEnd())
            return *it;
        const quint32 at = quint32(strings.size());
        index.insert(text, at);
        strings.append(text);
        return at;
    }

    // Appends SST (+ CONTINUE) and EXTSST to the stream, whose current size is the
    // stream offset of the first record.
    void write(QByteArray& stream) const
    {
        const int perBucket = std::max(8, int((strings.size() + 127) / 128));
        Bytes ext;
        ext.u16(quint16(perBucket));

        QByteArray payload = Bytes().u32(total).u32(quint32(strings.size())).data;
        quint16 type = SST;
        const auto flush = [&] {
            record(stream, type, payload);
            payload.clear();
            type = CONTINUE;
        };
        for (qsizetype s = 0; s < strings.size(); ++s) {
            const QString& text = strings[s];
            const bool compressed = fitsLatin1(text);
            const int unit = compressed ? 1 : 2;
            if (payload.size() + 3 + unit > kMaxRecordData)
                flush();
            if (s % perBucket == 0) {
                const quint32 offsetInRecord = quint32(4 + payload.size());
                ext.u32(quint32(stream.size()) + offsetInRecord).u16(quint16(offsetInRecord)).u16(0);
            }
            payload.append(Bytes().u16(quint16(text.size())).u8(compressed ? 0x00 : 0x01).data);
            qsizetype done = 0;
            while (done < text.size()) {
                qsizetype room = (kMaxRecordData - payload.size()) / unit;
                qsizetype n = std::min(room, text.size() - done);
                // Never split a surrogate pair across records.
                if (!compressed && n > 0 && done + n < text.size() && text[done + n - 1].isHighSurrogate())
                    --n;
                if (n <= 0) {
                    flush();
                    payload.append(char(compressed ? 0x00 : 0x01)); // a continued string repeats its flags
                    continue;
                }
                for (qsizetype i = done; i < done + n; ++i) {
                    const char16_t u = text[i].unicode();
                    payload.append(char(u & 0xFF));
                    if (!compressed)
                        payload.append(char(u >> 8));
                }
                done += n;
            }
        }
        flush();
        record(stream, EXTSST, ext.data);
    }
};

QByteArray fontRecord()
{
    const QByteArray name("Arial");
    return Bytes().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0).u8(quint8(name.size())).u8(0).raw(name).data;
}

QByteArray xfRecord(bool style, bool left)
{
    Bytes xf;
    xf.u16(0).u16(0);
    xf.u16(style ? 0xFFF5 : 0x0001);        // locked; a style XF has no parent
    xf.u8(left ? 0x21 : 0x20);              // horizontal (left or general), vertical bottom
    xf.u8(0);                               // rotation
    xf.u8(0);                               // indent, shrink, reading order
    xf.u8(style ? 0xF4 : (left ? 0x10 : 0)); // attributes used: a left cell sets its alignment
    xf.u32(0).u32(0);                       // borders
    xf.u16(0x20C0);                         // pattern colours
    return xf.data;
}

// Writes the bytes into the output file, created anew.
void saveFile(const QString& path, const QByteArray& bytes)
{
    OutputFile file;
    file.create(path);
    file.appendBytes(bytes);
    file.close();
}

// Copies a finished file into the output file, created anew, a piece at a time.
void copyIntoOutput(const QString& from, const QString& path)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Cannot save the workbook %1: %2").arg(path, source.errorString()));
    OutputFile file;
    file.create(path);
    constexpr qint64 kPiece = 1 << 20;
    while (!source.atEnd()) {
        const QByteArray piece = source.read(kPiece);
        if (piece.isEmpty() && source.error() != QFileDevice::NoError)
            throw Failure(QStringLiteral("Cannot save the workbook %1: %2").arg(path, source.errorString()));
        file.appendBytes(piece);
    }
    file.close();
}

} // namespace

QByteArray buildBiff8Workbook(const SheetData& sheet)
{
    SharedStrings sst;
    // Cells in row order; text cells refer to the string table.
    struct Cell {
        int row, col;
        bool left;
        qint64 string; // -1: blank
    };
    std::vector<Cell> cells;
    cells.reserve(size_t(sheet.cellCount()));
    sheet.forEachCell([&](int row, int col, const CellData& cell) {
        const QString text = clippedCellText(cell.text);
        cells.push_back({ row, col, cell.leftAligned, text.isEmpty() ? -1 : qint64(sst.add(text)) });
    });

    QByteArray stream;
    record(stream, BOF, bof(0x0005));
    record(stream, CODEPAGE, Bytes().u16(1200).data);
    record(stream, WINDOW1, Bytes().u16(0x01E0).u16(0x005A).u16(0x3FCF).u16(0x2A4E).u16(0x0038).u16(0).u16(0).u16(1).u16(0x0258).data);
    for (int i = 0; i < 5; ++i)
        record(stream, FONT, fontRecord());
    for (int i = 0; i < 15; ++i)
        record(stream, XF, xfRecord(true, false));
    record(stream, XF, xfRecord(false, false)); // 15: the default cell format
    record(stream, XF, xfRecord(false, true));  // 16: left-aligned text
    record(stream, STYLE, Bytes().u16(0x8000).u8(0).u8(0xFF).data);
    const qsizetype sheetOffsetAt = stream.size() + 4;
    const QByteArray sheetName("Sheet1");
    record(stream, BOUNDSHEET, Bytes().u32(0).u8(0).u8(0).u8(quint8(sheetName.size())).u8(0).raw(sheetName).data);
    const int lastColumn = std::max(0, sheet.columnCount() - 1);
    if (sheet.headerRow) {
        // The filter buttons: the built-in hidden name _FilterDatabase over the header row
        // and the rows below it, on the sheet by way of the one internal reference.
        record(stream, SUPBOOK, Bytes().u16(1).u16(0x0401).data);
        record(stream, EXTERNSHEET, Bytes().u16(1).u16(0).u16(0).u16(0).data);
        const Bytes area = Bytes().u8(0x3B).u16(0).u16(0).u16(quint16(std::max(0, sheet.rowCount() - 1))).u16(0).u16(
            quint16(lastColumn));
        record(stream, NAME, Bytes().u16(0x0021).u8(0).u8(1).u16(quint16(area.data.size())).u16(0).u16(1).u8(0).u8(0).u8(0).u8(0)
                                 .u8(0).u8(0x0D).raw(area.data).data);
    }
    sst.write(stream);
    record(stream, EOF_, {});

    const quint32 sheetOffset = quint32(stream.size());
    for (int i = 0; i < 4; ++i)
        stream[sheetOffsetAt + i] = char((sheetOffset >> (8 * i)) & 0xFF);

    record(stream, BOF, bof(0x0010));
    record(stream, WSBOOL, Bytes().u16(0x04C1).data);
    if (sheet.headerRow)
        record(stream, AUTOFILTERINFO, Bytes().u16(quint16(lastColumn + 1)).data);
    for (const auto& [col, width] : sheet.columnWidths)
        record(stream, COLINFO, Bytes().u16(quint16(col)).u16(quint16(col)).u16(quint16(width)).u16(kDefaultXf).u16(0).u16(0).data);
    const int rowCount = sheet.rowCount();
    const int colCount = sheet.columnCount();
    record(stream, DIMENSIONS, Bytes().u32(0).u32(quint32(rowCount)).u16(0).u16(quint16(colCount)).u16(0).data);

    // Rows in blocks of 32: the block's ROW records, then its cells.
    size_t next = 0;
    while (next < cells.size()) {
        const int block = cells[next].row / 32;
        size_t end = next;
        while (end < cells.size() && cells[end].row / 32 == block)
            ++end;
        for (size_t i = next; i < end;) {
            const int row = cells[i].row;
            int first = cells[i].col, last = cells[i].col;
            while (i < end && cells[i].row == row)
                last = cells[i++].col;
            record(stream, ROW, Bytes().u16(quint16(row)).u16(quint16(first)).u16(quint16(last + 1)).u16(0x00FF).u16(0).u16(0).u32(0x000F0100).data);
        }
        for (size_t i = next; i < end; ++i) {
            const Cell& c = cells[i];
            const quint16 xf = c.left ? kLeftXf : kDefaultXf;
            if (c.string < 0)
                record(stream, BLANK, Bytes().u16(quint16(c.row)).u16(quint16(c.col)).u16(xf).data);
            else
                record(stream, LABELSST, Bytes().u16(quint16(c.row)).u16(quint16(c.col)).u16(xf).u32(quint32(c.string)).data);
        }
        next = end;
    }
    // A header row stays in view: the panes are frozen below row 1 (frozen, without a
    // split bar), the lower pane active.
    const quint16 windowOptions = sheet.headerRow ? 0x06B6 | 0x0008 | 0x0100 : 0x06B6;
    record(stream, WINDOW2, Bytes().u16(windowOptions).u16(0).u16(0).u16(0x40).u16(0).u16(0).u16(0).u32(0).data);
    if (sheet.headerRow)
        record(stream, PANE, Bytes().u16(0).u16(1).u16(1).u16(0).u16(2).data);
    record(stream, EOF_, {});
    // Streams below 4 KB would go to the container's mini stream, which some readers
    // of this format do not expect.
    if (stream.size() < 4096)
        stream.append(QByteArray(4096 - stream.size(), '\0'));
    return stream;
}

void writeCompoundFile(const QString& path, const QByteArray& workbookStream)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { gsf_init(); });

    // The container is built in memory and written through a file created anew: a
    // file library that opens the name itself would follow a link planted there.
    GsfOutput* memory = gsf_output_memory_new();
    GsfOutfile* ole = gsf_outfile_msole_new(memory);
    GsfOutput* child = gsf_outfile_new_child(ole, "Workbook", FALSE);
    const bool written = gsf_output_write(child, gsize(workbookStream.size()),
        reinterpret_cast<const guint8*>(workbookStream.constData()));
    const bool childClosed = gsf_output_close(child);
    g_object_unref(child);
    const bool closed = gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    if (!written || !childClosed || !closed) {
        g_object_unref(memory);
        throw Failure(QStringLiteral("Cannot save the workbook %1").arg(path));
    }
    const auto* bytes = reinterpret_cast<const char*>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory)));
    const QByteArray container(bytes, qsizetype(gsf_output_size(memory)));
    g_object_unref(memory);
    saveFile(path, container);
}

void writeXls(const QString& path, const SheetData& sheet)
{
    writeCompoundFile(path, buildBiff8Workbook(sheet));
}

void writeCsv(const QString& path, const SheetData& sheet)
{
    OutputFile file;
    file.create(path);
    const int columns = sheet.columnCount();
    QByteArray line;
    int row = 0;
    int column = 0;
    const auto endRows = [&](int upTo) {
        // The row in hand, and any rows without cells before `upTo`, each with all its
        // columns.
        while (row < upTo) {
            for (; column < columns - 1; ++column)
                line += ',';
            line += "\r\n";
            file.appendBytes(line);
            line.clear();
            column = 0;
            ++row;
        }
    };
    sheet.forEachCell([&](int cellRow, int cellColumn, const CellData& cell) {
        endRows(cellRow);
        for (; column < cellColumn; ++column)
            line += ',';
        QByteArray text = cell.text.toUtf8();
        if (text.contains(',') || text.contains('"') || text.contains('\n') || text.contains('\r'))
            text = '"' + text.replace('"', "\"\"") + '"';
        line += text;
    });
    endRows(sheet.rowCount());
    file.close();
}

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
    // Cells in the font their widths are measured in (Arial 10, as in .xls).
    lxw_format* plain = workbook_add_format(workbook);
    format_set_font_name(plain, "Arial");
    format_set_font_size(plain, 10);
    lxw_format* left = workbook_add_format(workbook);
    format_set_font_name(left, "Arial");
    format_set_font_size(left, 10);
    format_set_align(left, LXW_ALIGN_LEFT);

    // A sheet holds at most kMaxXlsxRows rows and kMaxXlsxColumns columns: the data goes
    // on in further sheets, the next rows below and the next columns beside, each
    // column sheet beginning with the repeated columns.
    const XlsxSheetGrid grid(sheet.repeatedColumns);
    std::map<std::pair<int, int>, lxw_worksheet*> sheets;
    const int rowSheets = std::max(1, (sheet.rowCount() + kMaxXlsxRows - 1) / kMaxXlsxRows);
    const int columnSheets = grid.sheetOfColumn(std::max(0, sheet.columnCount() - 1)) + 1;
    for (int r = 0; r < rowSheets; ++r) {
        for (int c = 0; c < columnSheets; ++c) {
            lxw_worksheet* worksheet = workbook_add_worksheet(workbook, nullptr);
            sheets[{ r, c }] = worksheet;
            // The header row, on the first sheets of rows, stays in view and filters.
            if (sheet.headerRow && r == 0) {
                const int lastRow = std::min(sheet.rowCount(), kMaxXlsxRows) - 1;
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
    lxw_error cellError = LXW_NO_ERROR;
    const auto put = [&](int rowSheet, int columnSheet, int row, int col, const QByteArray& text, bool leftAligned) {
        const lxw_error result = worksheet_write_string(sheets[{ rowSheet, columnSheet }], lxw_row_t(row),
            lxw_col_t(col), text.constData(), leftAligned ? left : plain);
        if (result != LXW_NO_ERROR && cellError == LXW_NO_ERROR)
            cellError = result;
    };
    sheet.forEachCell([&](int row, int col, const CellData& cell) {
        const QByteArray text = xlsxCellText(cell.text).toUtf8();
        const int rowSheet = row / kMaxXlsxRows;
        const int rowInSheet = row % kMaxXlsxRows;
        if (col < grid.repeated()) {
            for (int c = 0; c < columnSheets; ++c)
                put(rowSheet, c, rowInSheet, col, text, cell.leftAligned);
        } else {
            put(rowSheet, grid.sheetOfColumn(col), rowInSheet, grid.columnInSheet(col), text, cell.leftAligned);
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
// no reader of the format accepts.
bool unwritableInXml(char16_t unit)
{
    return (unit < 0x20 && unit != u'\t' && unit != u'\n' && unit != u'\r') || unit == 0xFFFE || unit == 0xFFFF;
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
