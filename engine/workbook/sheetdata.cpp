/*
 * Stores a sheet's cells in one of two ways and reads them back in order. Writes pass through
 * cellAt(): while m_logging holds, row 0 lives in m_header, the row in hand in m_pending, and
 * finished rows become records in m_log, which spill() appends to a temporary file. A write to an
 * earlier row makes moveLogToMap() replay it all into m_rows, and the sheet stays in that form
 * from then on. forEachCell() hides the difference from its callers.
 */
#include "engine/workbook/sheetdata.h"

#include "engine/base/failure.h"
#include "engine/base/fileoperations.h"
#include "engine/workbook/celltext.h"
#include "engine/workbook/columnwidth.h"

#include <QFile>
#include <QTemporaryFile>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace corvane {

namespace {

struct RecordHead {
    qint32 row;
    qint32 column;
    quint8 flags;
    quint32 length; // UTF-16 units
};

constexpr quint8 kLeftFlag = 1;
constexpr quint8 kValueFlag = 2;

// The fields are packed without the padding the struct may have in memory, so a head is 13 bytes
// and a record with the text "ab" is 13 + 2 * 2 = 17.
constexpr qsizetype kHeadSize = 4 + 4 + 1 + 4;

// The length lands at offset 9, which is not aligned for a 32-bit value, hence memcpy. getHead()
// must use the same offsets.
void putHead(QByteArray& log, const RecordHead& head)
{
    char bytes[kHeadSize];
    std::memcpy(bytes, &head.row, 4);
    std::memcpy(bytes + 4, &head.column, 4);
    bytes[8] = char(head.flags);
    std::memcpy(bytes + 9, &head.length, 4);
    log.append(bytes, kHeadSize);
}

RecordHead getHead(const char* bytes)
{
    RecordHead head;
    std::memcpy(&head.row, bytes, 4);
    std::memcpy(&head.column, bytes + 4, 4);
    head.flags = quint8(bytes[8]);
    std::memcpy(&head.length, bytes + 9, 4);
    return head;
}

} // namespace

SheetData::SheetData(qsizetype memoryBytes)
    : m_spillThreshold(memoryBytes)
{
}
// Defined here because the header only declares QTemporaryFile, and destroying the unique_ptr
// needs the full type.
SheetData::~SheetData() = default;

// The maximum can grow at once but cannot shrink without a look at the other cells. If a text 50
// pixels wide gives way to one of 30, the column keeps 50 and is marked stale until widestText()
// measures it again.
void SheetData::measure(int column, const QString& oldText, const QString& newText)
{
    if (oldText == newText)
        return;
    double& widest = m_widest[column];
    const double width = textWidthPixels(clippedCellText(newText));
    if (!oldText.isEmpty() && textWidthPixels(clippedCellText(oldText)) >= widest && width < widest)
        m_stale[column] = true; // the widest text was replaced by a narrower one
    widest = std::max(widest, width);
}

const std::map<int, double>& SheetData::widestText() const
{
    if (!m_stale.empty()) {
        // Stale columns restart from 0, since the pass below can only raise a width. One pass over
        // the cells serves all stale columns together.
        for (const auto& [column, stale] : m_stale)
            m_widest[column] = 0;
        forEachCell([this](int, int column, const CellData& cell) {
            if (m_stale.count(column))
                m_widest[column] = std::max(m_widest[column], textWidthPixels(clippedCellText(cell.text)));
        });
        m_stale.clear();
    }
    return m_widest;
}

// The returned reference is for immediate use: a later call for a higher row empties m_pending and
// the cell with it. With row 5 in hand, row 8 logs row 5 first, while row 3 switches the sheet to
// the map.
CellData& SheetData::cellAt(int row, int column)
{
    m_rowCount = std::max(m_rowCount, row + 1);
    m_columnCount = std::max(m_columnCount, column + 1);
    if (m_logging) {
        if (row == 0)
            return m_header[column];
        if (row == m_pendingRow)
            return m_pending[column];
        if (row > m_pendingRow) {
            logPendingRow();
            m_pendingRow = row;
            return m_pending[column];
        }
        moveLogToMap();
    }
    return m_rows[row][column];
}

void SheetData::setText(int row, int column, const QString& text, bool value)
{
    CellData& cell = cellAt(row, column);
    // Must come before the assignment below, because it compares the cell's old text with the new
    // one.
    measure(column, cell.text, text);
    cell.text = text;
    cell.value = value;
}

void SheetData::setLeftAligned(int row, int column, bool left)
{
    cellAt(row, column).leftAligned = left;
}

// The map yields columns in ascending order, so the log stays in reading order without sorting.
// The threshold is tested before a record is added, so spill() gets whole records.
void SheetData::logPendingRow()
{
    for (const auto& [column, cell] : m_pending) {
        if (m_log.size() >= m_spillThreshold)
            spill();
        const quint8 flags = (cell.leftAligned ? kLeftFlag : 0) | (cell.value ? kValueFlag : 0);
        putHead(m_log, { qint32(m_pendingRow), qint32(column), flags, quint32(cell.text.size()) });
        m_log.append(reinterpret_cast<const char*>(cell.text.utf16()), cell.text.size() * 2);
    }
    m_pending.clear();
}

void SheetData::spill()
{
    if (!m_spill) {
        m_spill = std::make_unique<QTemporaryFile>(temporaryRoot() + QStringLiteral("/corvane-sheet-XXXXXX"));
        if (!m_spill->open())
            throw Failure(QStringLiteral("Cannot keep the sheet's cells in the temporary folder %1: %2")
                              .arg(temporaryRoot(), m_spill->errorString()));
    }
    // Written through the descriptor, so that a failure is known at once with its
    // reason. A write that fails takes back what it wrote: the file then holds whole
    // records only, and the cells stay in the buffer.
    const int fd = int(m_spill->handle());
    const off_t start = ::lseek(fd, 0, SEEK_END);
    qsizetype written = 0;
    // One write may take just part of the buffer, so the loop goes on from the bytes already
    // written.
    while (written < m_log.size()) {
        const ssize_t n = ::write(fd, m_log.constData() + written, size_t(m_log.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so it is reported as a full disk.
            const int error = n < 0 ? errno : ENOSPC;
            if (start >= 0 && ::ftruncate(fd, start) != 0) {
                // Nothing more can be done: the sheet is given up below all the same.
            }
            throw Failure(QStringLiteral("Cannot keep the sheet's cells in the temporary folder %1: %2")
                              .arg(temporaryRoot(), QString::fromLocal8Bit(std::strerror(error))),
                writeFailureKind(error));
        }
        written += n;
    }
    // The same buffer takes the next cells: it never grows past the threshold and a
    // record.
    m_log.resize(0);
}

// Visits the file's records first and then those in m_log, which are newer. The same CellData is
// refilled for each record, so a visitor that keeps a cell must copy it.
void SheetData::readLog(const std::function<void(int row, int column, const CellData& cell)>& visit) const
{
    const auto walk = [&](const QByteArray& bytes, qsizetype* used) {
        qsizetype at = 0;
        CellData cell;
        // The head must be complete before its length can be read, and the text complete before it
        // is used. Whatever is cut short stays unused for the caller.
        while (at + kHeadSize <= bytes.size()) {
            const RecordHead head = getHead(bytes.constData() + at);
            const qsizetype size = kHeadSize + qsizetype(head.length) * 2;
            if (at + size > bytes.size())
                break;
            cell.text = QString(reinterpret_cast<const QChar*>(bytes.constData() + at + kHeadSize), head.length);
            cell.leftAligned = (head.flags & kLeftFlag) != 0;
            cell.value = (head.flags & kValueFlag) != 0;
            visit(head.row, head.column, cell);
            at += size;
        }
        *used = at;
    };
    if (m_spill) {
        m_spill->flush();
        // A second handle reads from the start and leaves the position of the one spill() writes
        // through alone.
        QFile file(m_spill->fileName());
        if (!file.open(QIODevice::ReadOnly))
            throw Failure(QStringLiteral("Cannot read the sheet's cells back from %1: %2").arg(file.fileName(), file.errorString()));
        QByteArray pending;
        while (!file.atEnd()) {
            pending += file.read(4 << 20);
            qsizetype used = 0;
            walk(pending, &used);
            // A piece can end inside a record: if 10 of its 17 bytes have arrived, they stay here
            // and the next piece completes them.
            pending.remove(0, used);
        }
    }
    qsizetype used = 0;
    walk(m_log, &used);
}

void SheetData::moveLogToMap()
{
    m_rows[0] = std::move(m_header);
    readLog([this](int row, int column, const CellData& cell) { m_rows[row][column] = cell; });
    // The row in hand lies after every logged row, so this replaces nothing that was just
    // replayed.
    if (!m_pending.empty())
        m_rows[m_pendingRow] = std::move(m_pending);
    // The indexing above creates row 0 even when the header is empty, so an empty one is taken out
    // again.
    if (m_rows[0].empty())
        m_rows.erase(0);
    m_logging = false;
    m_header.clear();
    m_pending.clear();
    m_log.clear();
    m_log.squeeze();
    m_spill.reset();
}

// Row 0, the log and the row in hand follow each other in ascending row order, which matches the
// order of the map. The visitor must not write to this sheet, as that could change the containers
// being walked.
void SheetData::forEachCell(const std::function<void(int row, int column, const CellData& cell)>& visit) const
{
    if (m_logging) {
        for (const auto& [column, cell] : m_header)
            visit(0, column, cell);
        readLog(visit);
        for (const auto& [column, cell] : m_pending)
            visit(m_pendingRow, column, cell);
        return;
    }
    for (const auto& [row, cells] : m_rows) {
        for (const auto& [column, cell] : cells)
            visit(row, column, cell);
    }
}

} // namespace corvane
