#include "engine/workbook/csvfile.h"

#include "engine/base/outputfile.h"

#include <QRegularExpression>

namespace corvane {

namespace {

// True for a plain number with an optional sign ("-0.3", "+0.7", "12", "1.5e3"), which a
// spreadsheet program reads as a number, never as a formula.
bool isSignedNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    return number.match(text).hasMatch();
}

} // namespace

QString csvCellText(const QString& text)
{
    if (text.isEmpty())
        return text;
    const char16_t first = text.front().unicode();
    // A text that begins with the mark itself gets one too, so that taking one leading
    // "'" off a cell that has one always gives the text back.
    const bool guarded = first == u'=' || first == u'@' || first == u'\t' || first == u'\r' || first == u'\''
        || ((first == u'+' || first == u'-') && !isSignedNumber(text));
    return guarded ? u'\'' + text : text;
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
        QByteArray text = csvCellText(cell.text).toUtf8();
        if (text.contains(',') || text.contains('"') || text.contains('\n') || text.contains('\r'))
            text = '"' + text.replace('"', "\"\"") + '"';
        line += text;
    });
    endRows(sheet.rowCount());
    file.close();
}

} // namespace corvane
