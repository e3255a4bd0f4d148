#pragma once

#include <QFile>
#include <QJsonArray>
#include <QMap>
#include <QPoint>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <freexl.h>

// A workbook as an independent reader sees it.
struct ReadWorkbook {
    bool ok = false;
    QList<QStringList> cells; // rows of cell texts
    QMap<int, int> widths;    // column -> width in 1/256 character
    QList<QPoint> left;       // (column, row) of left-aligned cells
    QList<QPoint> numbers;    // (column, row) of number cells (their text as shown)
    int sheets = 0;           // how many sheets the workbook has
    int frozen = 0;           // rows kept in view above the frozen panes
    QString autofilter;       // the filter buttons' range (.xlsx), "A1:C3"
    QString font;             // the font of the first cell

    QString at(int row, int column) const // 1-based, as the run addresses cells
    {
        return cells.value(row - 1).value(column - 1);
    }
};

// Read with xlrd (or the file's own XML for .xlsx) through /usr/bin/python3; `sheet`
// counts from 0.
inline ReadWorkbook readWorkbook(const QString& path, int sheet = 0)
{
    ReadWorkbook result;
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
        { QStringLiteral(CORVANE_SOURCE_DIR "/tests/support/readworkbook.py"), path, QString::number(sheet) });
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning("reader failed: %s", python.readAllStandardError().constData());
        return result;
    }
    const QJsonObject root = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    for (const QJsonValue& row : root.value(QStringLiteral("cells")).toArray()) {
        QStringList texts;
        for (const QJsonValue& cell : row.toArray())
            texts.append(cell.toString());
        result.cells.append(texts);
    }
    const QJsonObject widths = root.value(QStringLiteral("widths")).toObject();
    for (auto it = widths.begin(); it != widths.end(); ++it)
        result.widths.insert(it.key().toInt(), it.value().toInt());
    for (const QJsonValue& cell : root.value(QStringLiteral("left")).toArray())
        result.left.append(QPoint(cell.toArray().at(1).toInt(), cell.toArray().at(0).toInt()));
    for (const QJsonValue& cell : root.value(QStringLiteral("numbers")).toArray())
        result.numbers.append(QPoint(cell.toArray().at(1).toInt(), cell.toArray().at(0).toInt()));
    result.sheets = root.value(QStringLiteral("sheets")).toInt();
    result.frozen = root.value(QStringLiteral("frozen")).toInt();
    result.autofilter = root.value(QStringLiteral("autofilter")).toString();
    result.font = root.value(QStringLiteral("font")).toString();
    result.ok = true;
    return result;
}

// The cells, a number as the shortest text that gives it back ("5.6" for "5.60"): what a
// reader that ignores number formats sees.
inline QList<QStringList> withPlainNumbers(const ReadWorkbook& book)
{
    QList<QStringList> cells = book.cells;
    for (const QPoint& at : book.numbers)
        cells[at.y()][at.x()] = QString::number(cells[at.y()][at.x()].toDouble(), 'g', 15);
    return cells;
}

// Read with FreeXL, a C reader: the cell texts, a number as withPlainNumbers() has it.
inline QList<QStringList> readWithFreeXL(const QString& path)
{
    QList<QStringList> rows;
    const void* handle = nullptr;
    if (freexl_open(path.toLocal8Bit().constData(), &handle) != FREEXL_OK)
        return rows;
    unsigned int count = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle, 0) == FREEXL_OK
        && freexl_worksheet_dimensions(handle, &count, &columns) == FREEXL_OK) {
        for (unsigned int r = 0; r < count; ++r) {
            QStringList row;
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue value;
                QString text;
                if (freexl_get_cell_value(handle, r, c, &value) == FREEXL_OK) {
                    if (value.type == FREEXL_CELL_SST_TEXT || value.type == FREEXL_CELL_TEXT)
                        text = QString::fromUtf8(value.value.text_value);
                    else if (value.type == FREEXL_CELL_DOUBLE)
                        text = QString::number(value.value.double_value, 'g', 15);
                    else if (value.type == FREEXL_CELL_INT)
                        text = QString::number(value.value.int_value);
                }
                row.append(text);
            }
            rows.append(row);
        }
    }
    freexl_close(handle);
    return rows;
}

// What a run wrote, less the two lines that change by reading a file (its access time
// and, with it, its inode change time).
inline QByteArray comparable(const QString& path)
{
    const auto timeDependent = [](const QString& name) {
        return name.startsWith(QStringLiteral("File Access Date/Time")) || name.startsWith(QStringLiteral("File Inode Change Date/Time"));
    };
    QStringList rows;
    if (path.endsWith(u".xls")) {
        const ReadWorkbook book = readWorkbook(path);
        const QStringList header = book.cells.value(0);
        for (const QStringList& row : book.cells) {
            if (timeDependent(row.value(0)))
                continue; // a field's row, in the row layout
            QStringList kept;
            for (int c = 0; c < row.size(); ++c) {
                if (!timeDependent(header.value(c)))
                    kept << row[c];
            }
            rows << kept.join(u'\t');
        }
    } else {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"))) {
            if (!timeDependent(line))
                rows << line;
        }
    }
    return rows.join(u'\n').toUtf8();
}

