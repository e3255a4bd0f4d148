#include "engine/workbook/xlsfile.h"

#include "engine/base/failure.h"
#include "engine/base/outputfile.h"
#include "engine/base/fileoperations.h"
#include "engine/workbook/celltext.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <unistd.h>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <cstring>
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
    NUMBER = 0x0203,
    FORMAT = 0x041E,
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
// Number cells: a format per count of decimals, without and with a "+" (the first custom
// format index is 164), each with an XF left-aligned and one not.
constexpr quint16 kFirstNumberFormat = 164;
constexpr quint16 kFirstLeftNumberXf = 17;
constexpr quint16 kFirstNumberXf = kFirstLeftNumberXf + kNumberFormats;

class Bytes {
public:
    Bytes() { data.reserve(24); } // a cell's record without a call to grow it
    QByteArray data;
    Bytes& u8(quint8 v)
    {
        data.append(char(v));
        return *this;
    }
    Bytes& u16(quint16 v)
    {
        const char bytes[2] = { char(v & 0xFF), char(v >> 8) };
        data.append(bytes, 2);
        return *this;
    }
    Bytes& u32(quint32 v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& raw(const QByteArray& bytes)
    {
        data.append(bytes);
        return *this;
    }
};

void record(QByteArray& stream, quint16 type, const QByteArray& payload)
{
    const auto size = quint16(payload.size());
    const char header[4] = { char(type & 0xFF), char(type >> 8), char(size & 0xFF), char(size >> 8) };
    stream.append(header, 4);
    stream.append(payload);
}

// Where the Workbook stream goes, a piece at a time: the compound file's stream, or
// nowhere (to learn a part's size). Counts the bytes it was given.
class StreamSink {
public:
    explicit StreamSink(GsfOutput* output = nullptr)
        : m_output(output)
    {
    }
    void put(const QByteArray& bytes)
    {
        if (m_output && !bytes.isEmpty()
            && !gsf_output_write(m_output, gsize(bytes.size()), reinterpret_cast<const guint8*>(bytes.constData())))
            m_failed = true;
        m_size += bytes.size();
    }
    void record(quint16 type, const QByteArray& payload)
    {
        QByteArray bytes;
        corvane::record(bytes, type, payload);
        put(bytes);
    }
    qint64 size() const { return m_size; }
    bool failed() const { return m_failed; }

private:
    GsfOutput* m_output;
    qint64 m_size = 0;
    bool m_failed = false;
};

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

    // Writes SST (+ CONTINUE) and EXTSST to the sink, whose size is the stream offset of
    // the first record.
    void write(StreamSink& stream) const
    {
        const int perBucket = std::max(8, int((strings.size() + 127) / 128));
        Bytes ext;
        ext.u16(quint16(perBucket));

        QByteArray payload = Bytes().u32(total).u32(quint32(strings.size())).data;
        quint16 type = SST;
        const auto flush = [&] {
            stream.record(type, payload);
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
        stream.record(EXTSST, ext.data);
    }
};

QByteArray fontRecord()
{
    const QByteArray name("Arial");
    return Bytes().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0).u8(quint8(name.size())).u8(0).raw(name).data;
}

QByteArray xfRecord(bool style, bool left, quint16 format = 0)
{
    Bytes xf;
    xf.u16(0).u16(format);
    xf.u16(style ? 0xFFF5 : 0x0001);        // locked; a style XF has no parent
    xf.u8(left ? 0x21 : 0x20);              // horizontal (left or general), vertical bottom
    xf.u8(0);                               // rotation
    xf.u8(0);                               // indent, shrink, reading order
    // Attributes used: a left cell sets its alignment, a number cell its format.
    xf.u8(style ? 0xF4 : quint8((left ? 0x10 : 0) | (format ? 0x04 : 0)));
    xf.u32(0).u32(0);                       // borders
    xf.u16(0x20C0);                         // pattern colours
    return xf.data;
}

} // namespace

namespace {

// The workbook's globals up to the shared strings, the sheet's offset left at 0.
QByteArray globalsBeforeStrings(const SheetData& sheet, qsizetype* sheetOffsetAt)
{
    QByteArray stream;
    record(stream, BOF, bof(0x0005));
    record(stream, CODEPAGE, Bytes().u16(1200).data);
    record(stream, WINDOW1, Bytes().u16(0x01E0).u16(0x005A).u16(0x3FCF).u16(0x2A4E).u16(0x0038).u16(0).u16(0).u16(1).u16(0x0258).data);
    for (int i = 0; i < 5; ++i)
        record(stream, FONT, fontRecord());
    for (int f = 0; f < kNumberFormats; ++f) {
        const QByteArray format = numberFormat(numberShapeAt(f));
        record(stream, FORMAT, Bytes().u16(quint16(kFirstNumberFormat + f)).u16(quint16(format.size())).u8(0).raw(format).data);
    }
    for (int i = 0; i < 15; ++i)
        record(stream, XF, xfRecord(true, false));
    record(stream, XF, xfRecord(false, false)); // 15: the default cell format
    record(stream, XF, xfRecord(false, true));  // 16: left-aligned text
    for (const bool left : { true, false }) {   // 17...: numbers, left-aligned first
        for (int f = 0; f < kNumberFormats; ++f)
            record(stream, XF, xfRecord(false, left, quint16(kFirstNumberFormat + f)));
    }
    record(stream, STYLE, Bytes().u16(0x8000).u8(0).u8(0xFF).data);
    *sheetOffsetAt = stream.size() + 4;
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
    return stream;
}

// A cell of a block of rows, as its record will hold it.
struct XlsCell {
    int row, col;
    bool left;
    qint64 string; // -1: blank, or a number
    int format;    // a number's (numberFormatIndex()), -1 for text
    double number;
};

// One block of rows: its ROW records, then its cells' records.
void writeCellBlock(StreamSink& out, const std::vector<XlsCell>& cells)
{
    QByteArray records;
    for (size_t i = 0; i < cells.size();) {
        const int row = cells[i].row;
        const int first = cells[i].col;
        int last = first;
        while (i < cells.size() && cells[i].row == row)
            last = cells[i++].col;
        record(records, ROW, Bytes().u16(quint16(row)).u16(quint16(first)).u16(quint16(last + 1)).u16(0x00FF).u16(0).u16(0).u32(0x000F0100).data);
    }
    for (const XlsCell& c : cells) {
        const quint16 xf = c.left ? kLeftXf : kDefaultXf;
        if (c.format >= 0) {
            const quint16 numberXf = quint16((c.left ? kFirstLeftNumberXf : kFirstNumberXf) + c.format);
            QByteArray value(8, '\0');
            std::memcpy(value.data(), &c.number, 8); // IEEE 754, little-endian like the format
            record(records, NUMBER, Bytes().u16(quint16(c.row)).u16(quint16(c.col)).u16(numberXf).raw(value).data);
        } else if (c.string < 0)
            record(records, BLANK, Bytes().u16(quint16(c.row)).u16(quint16(c.col)).u16(xf).data);
        else
            record(records, LABELSST, Bytes().u16(quint16(c.row)).u16(quint16(c.col)).u16(xf).u32(quint32(c.string)).data);
    }
    out.put(records);
}

// The Workbook stream: the globals, then the sheet's records, its cells read from the
// sheet a block of rows at a time. Only the shared strings are held whole.
void writeWorkbookStream(StreamSink& out, const SheetData& sheet)
{
    SharedStrings sst;
    sheet.forEachCell([&](int, int, const CellData& cell) {
        const QString text = clippedCellText(cell.text);
        if (!text.isEmpty() && !(cell.value && numberShape(text)))
            sst.add(text);
    });
    qsizetype sheetOffsetAt = 0;
    QByteArray globals = globalsBeforeStrings(sheet, &sheetOffsetAt);
    StreamSink measured;
    measured.put(globals);
    sst.write(measured);
    const quint32 sheetOffset = quint32(measured.size() + 4); // and the globals' EOF
    for (int i = 0; i < 4; ++i)
        globals[sheetOffsetAt + i] = char((sheetOffset >> (8 * i)) & 0xFF);
    out.put(globals);
    sst.write(out);
    out.record(EOF_, {});

    out.record(BOF, bof(0x0010));
    out.record(WSBOOL, Bytes().u16(0x04C1).data);
    const int lastColumn = std::max(0, sheet.columnCount() - 1);
    if (sheet.headerRow)
        out.record(AUTOFILTERINFO, Bytes().u16(quint16(lastColumn + 1)).data);
    for (const auto& [col, width] : sheet.columnWidths)
        out.record(COLINFO, Bytes().u16(quint16(col)).u16(quint16(col)).u16(quint16(width)).u16(kDefaultXf).u16(0).u16(0).data);
    out.record(DIMENSIONS, Bytes().u32(0).u32(quint32(sheet.rowCount())).u16(0).u16(quint16(sheet.columnCount())).u16(0).data);

    // Rows in blocks of 32: the block's ROW records, then its cells.
    std::vector<XlsCell> cells;
    const auto writeBlock = [&] {
        writeCellBlock(out, cells);
        cells.clear();
    };
    sheet.forEachCell([&](int row, int col, const CellData& cell) {
        if (!cells.empty() && cells.front().row / 32 != row / 32)
            writeBlock();
        const QString text = clippedCellText(cell.text);
        const std::optional<NumberShape> number = cell.value ? numberShape(text) : std::nullopt;
        if (number)
            cells.push_back({ row, col, cell.leftAligned, -1, numberFormatIndex(*number), number->value });
        else
            cells.push_back({ row, col, cell.leftAligned, text.isEmpty() ? -1 : qint64(sst.index.value(text)), -1, 0.0 });
    });
    writeBlock();
    // A header row stays in view: the panes are frozen below row 1 (frozen, without a
    // split bar), the lower pane active.
    const quint16 windowOptions = sheet.headerRow ? 0x06B6 | 0x0008 | 0x0100 : 0x06B6;
    out.record(WINDOW2, Bytes().u16(windowOptions).u16(0).u16(0).u16(0x40).u16(0).u16(0).u16(0).u32(0).data);
    if (sheet.headerRow)
        out.record(PANE, Bytes().u16(0).u16(1).u16(1).u16(0).u16(2).data);
    out.record(EOF_, {});
    // Streams below 4 KB would go to the container's mini stream, which some readers
    // of this format do not expect.
    if (out.size() < 4096)
        out.put(QByteArray(4096 - out.size(), '\0'));
}

} // namespace

void writeXls(const QString& path, const SheetData& sheet)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { gsf_init(); });

    // The container is written into a private folder as the stream is made, then
    // copied into the output file, created anew: a file library that opens the name
    // itself would follow a link planted there.
    QTemporaryDir scratch(temporaryRoot() + QStringLiteral("/corvane-XXXXXX"));
    if (!scratch.isValid())
        throw Failure(QStringLiteral("Cannot save the workbook %1: no private folder in %2: %3")
                          .arg(path, temporaryRoot(), scratch.errorString()));
    const QString draft = scratch.filePath(QStringLiteral("workbook.xls"));
    GError* error = nullptr;
    GsfOutput* file = gsf_output_stdio_new(QFile::encodeName(draft).constData(), &error);
    if (!file) {
        const QString why = error ? QString::fromUtf8(error->message) : QString();
        g_clear_error(&error);
        throw Failure(QStringLiteral("Cannot save the workbook %1: %2").arg(path, why));
    }
    GsfOutfile* ole = gsf_outfile_msole_new(file);
    GsfOutput* child = gsf_outfile_new_child(ole, "Workbook", FALSE);
    const auto closeAll = [&] {
        const bool childClosed = gsf_output_close(child);
        g_object_unref(child);
        // (closing the container closes the file it writes to)
        const bool containerClosed = gsf_output_close(GSF_OUTPUT(ole));
        g_object_unref(ole);
        g_object_unref(file);
        return childClosed && containerClosed;
    };
    StreamSink out(child);
    try {
        writeWorkbookStream(out, sheet); // reads the sheet's cells back: may throw
    } catch (const Failure&) {
        closeAll();
        throw;
    }
    if (!closeAll() || out.failed())
        throw Failure(QStringLiteral("Cannot save the workbook %1").arg(path));
    copyIntoOutput(draft, path);
}

} // namespace corvane
