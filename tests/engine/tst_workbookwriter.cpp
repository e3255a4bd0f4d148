// The workbooks, by row and by column, .xls and .xlsx, read back by freexl and by the
// tests' own reader.

#include "support/runfixture.h"
#include "engine/run/extractionrun.h"
#include "engine/workbook/columnwidth.h"
#include "engine/base/localtext.h"
#include "support/workbookreader.h"

using namespace corvane;

namespace {

// True when this process has a file open in the folder (a temporary file may have no
// name there: it shows among the process's descriptors).
bool holdsFileIn(const QString& folder)
{
    // The links under /proc hold resolved paths, hence the canonical form. The closing slash keeps
    // a sibling whose name merely starts the same from matching. The folder must exist, as
    // canonicalPath() is empty otherwise.
    const QString prefix = QDir(folder).canonicalPath() + u'/';
    // The System filter brings in links whose target does not exist. A file without a name is
    // listed that way, with a target that still starts with the folder's path.
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files)) {
        if (fd.symLinkTarget().startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace

// Writes workbooks, partly straight through SpreadsheetApplication and partly by whole extraction
// runs, and reads them back to compare cells, widths, alignment and frozen rows. The row and
// column arguments of setCell(), setValue() and at() count from 1, while the reader's cells,
// widths and points count from 0, with a QPoint holding the column first. The fixture's setup and
// check of leftovers surround each test.
class TestWorkbookWriter : public RunTest {
    Q_OBJECT

private slots:
    void init() { setUpRun(); }
    void cleanup() { checkNothingLeft(); }

    void numberCellsShowTheVeryText_data()
    {
        QTest::addColumn<bool>("largerFormat");
        QTest::newRow(".xls") << false;
        QTest::newRow(".xlsx") << true;
    }

    void numberCellsShowTheVeryText()
    {
        // A value whose text is a plain decimal number is a number, shown with as many
        // decimals as its text has; everything else, and every name, stays text.
        QFETCH(bool, largerFormat);
        // The longest entries have 15 digits, which a double carries without loss. A plus sign is
        // accepted too, as long as the rest reads as a plain number.
        const QStringList numbers { "100", "5.6", "0.307", "-0.33", "1.50", "100.0", "0", "0.000", "123456789012345",
            "-123456.789012345", "0.000000000000001", "-0.000000000000001", "+0.7", "+1", "+0", "+1.70" };
        // As numbers these would come back changed: 00123 would lose its zeros, -0 its sign, and a
        // 16th digit may not survive in a double. The last entry of this row of digits is
        // Arabic-Indic, which does not count as a decimal number here.
        const QStringList texts { "00123", "+-1", "++1", "+", "+ 1", "+00", "-0", "-0.00", "1/250", "35.0 mm", "6.0 MP", "1e5", "0x10", " 12", "12 ",
            "1,000", "12.", ".5", "-", "1234567890123456", "0.1234567890123456", "\u0661\u0662",
            // More decimals than a workbook has formats for.
            "0.0000000000000001", "-0.00000000000000000000000000000001" };
        SpreadsheetApplication app;
        Workbook& book = app.addWorkbook();
        Worksheet& sheet = book.activeSheet();
        // The numbers come first, so whether column c should hold a number is simply c <=
        // numbers.size().
        const QStringList values = numbers + texts;
        for (int c = 1; c <= values.size(); ++c) {
            sheet.setCell(1, c, values[c - 1]); // a name, though it reads like a number
            sheet.setValue(2, c, values[c - 1]);
            sheet.setHorizontalAlignment(2, c, xlLeft);
        }
        // The 40 test values fit an .xls sheet, which ends at 256 columns. Filling up to column
        // 300 forces the larger format; for the .xls row the condition is false at once.
        for (int c = values.size() + 1; largerFormat && c <= 300; ++c)
            sheet.setValue(2, c, QStringLiteral("1"));
        sheet.autofitColumns();
        book.saveAs(m_out->filePath(QStringLiteral("numbers")));
        QCOMPARE(book.savedInLargerFormat(), largerFormat);
        // The path is asked of the workbook, since the name given to saveAs() has no extension and
        // the format is settled during the save.
        const ReadWorkbook read = readWorkbook(book.savedPath());
        QVERIFY(read.ok);
        for (int c = 1; c <= values.size(); ++c) {
            QCOMPARE(read.at(1, c), values[c - 1]);
            QCOMPARE(read.at(2, c), values[c - 1]);
            // QPoint(c - 1, 1) is column c of row 2, where setValue() wrote. Row 1 was written
            // with setCell() and must hold no number, which the next check covers.
            QVERIFY2(read.numbers.contains(QPoint(c - 1, 1)) == (c <= numbers.size()), qPrintable(values[c - 1]));
            QVERIFY(!read.numbers.contains(QPoint(c - 1, 0)));
        }
        if (!largerFormat)
            QCOMPARE(readWithFreeXL(book.savedPath()), withPlainNumbers(read));
    }

    // Covers the shared workbook and the one per file in both layouts. The second row is the
    // special case: asking for rows with a filter ticked still gives one column per field in the
    // shared workbook.
    void workbookLayouts_data()
    {
        QTest::addColumn<bool>("perInput");
        QTest::addColumn<bool>("columns");
        QTest::addColumn<bool>("filtered");
        QTest::newRow("one for all, row") << false << false << false;
        QTest::newRow("one for all, filter gives columns") << false << false << true;
        QTest::newRow("one for all, column") << false << true << false;
        QTest::newRow("per file, row") << true << false << true;
        QTest::newRow("per file, column") << true << true << true;
    }

    void workbookLayouts()
    {
        QFETCH(bool, perInput);
        QFETCH(bool, columns);
        QFETCH(bool, filtered);
        Fake& f = *m_fake;
        f.options.perFile = perInput;
        const OutputForm sheets = columns ? OutputForm::Columns : OutputForm::Rows;
        f.options.filterTicked = filtered;
        // Lists lens.jpg a second time; in the shared workbook with columns the repeat must get a
        // row of its own, row 4.
        f.options.entries << testData(QStringLiteral("lens.jpg"));
        ExtractionRun run(f, f);
        run.runExtraction(sheets);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(u'\n')));
        // Names keep the trailing blanks with which ExifTool pads them before the colon, so these
        // texts must match to the last blank.
        const QString lensName = QStringLiteral("Lens Model                      ");
        const QString sizeName = QStringLiteral("Image Size                      ");

        if (!perInput) {
            const ReadWorkbook book = readWorkbook(m_out->filePath(QStringLiteral("extraction.xls")));
            QVERIFY(book.ok);
            QCOMPARE(readWithFreeXL(m_out->filePath(QStringLiteral("extraction.xls"))), withPlainNumbers(book));
            // Both cases give the same layout: a header row, then one row per entry with its path
            // in column 1.
            if (columns || filtered) {
                QCOMPARE(book.at(1, 1), QStringLiteral("File"));
                QCOMPARE(book.at(2, 1), f.options.entries[0]);
                QCOMPARE(book.at(3, 1), f.options.entries[1]);
                QCOMPARE(book.at(4, 1), f.options.entries[2]);
                if (filtered) {
                    QCOMPARE(book.cells[0], (QStringList { "File", lensName, sizeName, "Megapixels                      " }));
                    QCOMPARE(book.at(2, 2), QStringLiteral("Corvane 35mm F2"));
                    QCOMPARE(book.at(3, 2), QString()); // no lens: an empty cell under its name
                    QCOMPARE(book.at(3, 3), QStringLiteral("32x24"));
                }
            } else {
                QCOMPARE(book.at(1, 1), QStringLiteral("File: ") + f.options.entries[0]);
                int second = 0;
                // Looks for the row where the second file's block begins; the loop ends as soon as
                // second is no longer 0.
                for (int r = 1; r <= book.cells.size() && !second; ++r) {
                    if (book.at(r, 1) == QStringLiteral("File: ") + f.options.entries[1])
                        second = r;
                }
                // The first block needs a File row, at least one field and an empty row, so the
                // second cannot begin before row 4.
                QVERIFY(second > 3);
                // The cells count from 0, so second - 2 is the row just above the second block.
                // Comparing with a list of the same length makes the check independent of how wide
                // the sheet is.
                QCOMPARE(book.cells[second - 2], QStringList(book.cells[second - 2].size(), QString())); // the empty row
                QVERIFY(!book.at(2, 1).isEmpty() && !book.at(2, 2).isEmpty());
            }
            // Column 0, row 1 is cell A2: a path in the column layout, the first field name in the
            // row layout.
            QVERIFY(book.left.contains(QPoint(0, 1)));
            // Widths are in 1/256 of a character, so the first column must be more than 20
            // characters wide.
            QVERIFY(book.widths.value(0) > 20 * 256); // fitted to the paths
        } else {
            const ReadWorkbook lens = readWorkbook(m_out->filePath(QStringLiteral("lensjpg_Metadata.xls")));
            const ReadWorkbook noLens = readWorkbook(m_out->filePath(QStringLiteral("nolensjpg_Metadata.xls")));
            QVERIFY(lens.ok && noLens.ok);
            if (columns) {
                QCOMPARE(lens.cells, (QList<QStringList> { { lensName, sizeName, "Megapixels                      " },
                                         { "Corvane 35mm F2", "32x24", "0.000768" } }));
            } else {
                QCOMPARE(noLens.cells, (QList<QStringList> { { sizeName, "32x24" }, { "Megapixels                      ", "0.000768" } }));
            }
            // Three fields with a name and a value each make six cells, all of them aligned left.
            QCOMPARE(lens.left.size(), 6);
            QVERIFY(!QFileInfo::exists(m_out->filePath(QStringLiteral("extraction.xls"))));
        }
    }

    void namesThatAreNotUtf8ShowAsLatin1InOneWorkbook_data()
    {
        QTest::addColumn<bool>("columns");
        QTest::newRow("row") << false;
        QTest::newRow("column") << true;
    }

    void namesThatAreNotUtf8ShowAsLatin1InOneWorkbook()
    {
        QFETCH(bool, columns);
        QTemporaryDir files;
        // The byte E9 is é in Latin-1 but not valid UTF-8 on its own, so the path is put together
        // as bytes and given to rename() directly.
        const QByteArray latin1 = QFile::encodeName(files.path()) + "/lat\xe9.jpg";
        QVERIFY(QFile::copy(testData(QStringLiteral("lens.jpg")), files.filePath(QStringLiteral("plain.jpg"))));
        QVERIFY(::rename(QFile::encodeName(files.filePath(QStringLiteral("plain.jpg"))).constData(), latin1.constData()) == 0);
        // QTemporaryDir cannot name it to remove it.
        const auto removeAtEnd = qScopeGuard([&] { ::unlink(latin1.constData()); });
        Fake& f = *m_fake;
        f.options.filterTicked = false;
        const OutputForm sheets = columns ? OutputForm::Columns : OutputForm::Rows;
        // The decoded entry has to lead back to the same bytes, or the run could not find the
        // file; only the text shown in the workbook turns into é.
        f.options.entries = { decodeLocal(latin1) };
        ExtractionRun run(f, f);
        run.runExtraction(sheets);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(u'\n')));
        const ReadWorkbook book = readWorkbook(m_out->filePath(QStringLiteral("extraction.xls")));
        QVERIFY(book.ok);
        const QString shown = files.path() + QStringLiteral("/lat\u00e9.jpg");
        if (columns)
            QCOMPARE(book.at(2, 1), shown);
        else
            QCOMPARE(book.at(1, 1), QStringLiteral("File: ") + shown);
        QCOMPARE(readWithFreeXL(m_out->filePath(QStringLiteral("extraction.xls"))), withPlainNumbers(book));
    }

    void columnsFollowTheirNames()
    {
        // No filter: the two files yield different fields, and some names more than once
        // each ("Focal Length" twice, as ExifTool 12.57 prints it).
        Fake& f = *m_fake;
        f.options.filterTicked = false;
        // The file without a lens comes first, so the second file brings in fields for which no
        // column exists yet.
        f.options.entries = { testData(QStringLiteral("nolens.jpg")), testData(QStringLiteral("lens.jpg")) };
        ExtractionRun run(f, f);
        run.runExtraction(OutputForm::Columns);
        const ReadWorkbook book = readWorkbook(m_out->filePath(QStringLiteral("extraction.xls")));
        QVERIFY(book.ok);
        const QStringList header = book.cells.value(0);
        // Each file's k-th line of a name stands under that name's k-th column, and a name
        // has as many columns as the file that has it most often.
        QHash<QString, int> most;
        const QStringList inputs = f.options.entries;
        // The expected values come from a text run over each file alone, which does not depend on
        // how columns are assigned. The second pass writes over the first one's extraction.txt,
        // which has been read by then.
        for (int file = 0; file < 2; ++file) {
            Fake single;
            single.options.folder = m_out->path() + QStringLiteral("/text/");
            single.options.entries = { inputs[file] };
            ExtractionRun text(single, single);
            text.runExtraction(OutputForm::Text);
            const QStringList lines = QString::fromUtf8(readAll(single.options.folder + QStringLiteral("extraction.txt"))).split(QStringLiteral("\r\n"));
            QHash<QString, int> seen;
            int checked = 0;
            // The first line names the file and is no field; it would otherwise be split at its
            // colon like the rest.
            for (const QString& line : lines.mid(1)) {
                // Splits at the first separator, so a value that contains a colon and a blank
                // itself stays whole. The name keeps its padding, as in the header.
                const qsizetype sep = line.indexOf(QStringLiteral(": "));
                if (sep < 0)
                    continue;
                const QString name = line.left(sep);
                // k counts from 1 how often this file has given the name so far.
                const int k = ++seen[name];
                int column = -1;
                // Finds the k-th header of that name. For the second Focal Length, k is 2, so the
                // first match only raises found to 1 and the next one sets the column.
                for (int c = 0, found = 0; c < header.size(); ++c) {
                    if (header[c] == name && ++found == k)
                        column = c;
                }
                // Index 0 is the File column and -1 means not found; neither is right for a field.
                QVERIFY2(column > 0, qPrintable(name));
                const QString value = line.mid(sep + 2);
                // Row 1 is the header, so file 0 stands in row 2, and column counts from 0 while
                // at() counts from 1.
                QCOMPARE(book.at(file + 2, column + 1), value);
                ++checked;
            }
            // Without this, a text output with no fields would pass with nothing compared.
            QVERIFY(checked > 10);
            // Keeps the larger count of the two files. A name that one file has once and the other
            // twice needs two columns, not three.
            for (auto it = seen.cbegin(); it != seen.cend(); ++it)
                most[it.key()] = std::max(most[it.key()], it.value());
        }
        for (auto it = most.cbegin(); it != most.cend(); ++it)
            QCOMPARE(header.count(it.key()), it.value());
        // A field the first file lacks leaves its cell empty.
        const int lensColumn = int(header.indexOf(QStringLiteral("Lens Model                      ")));
        QVERIFY(lensColumn > 0);
        QCOMPARE(book.at(2, lensColumn + 1), QString());
        QCOMPARE(book.at(3, lensColumn + 1), QStringLiteral("Corvane 35mm F2"));
    }

    void longValuesAreCutInCellsOnly()
    {
        QTemporaryDir files;
        const QString path = files.filePath(QStringLiteral("long.jpg"));
        QFile::copy(testData(QStringLiteral("nolens.jpg")), path);
        // QFile::copy() carries the permissions over, so a read-only test file would give a copy
        // that cannot be edited.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The 40,003 characters exceed the 32,767 a cell can hold. The END at the tail shows
        // whether the text output kept everything.
        const QString comment = QString(40000, u'x') + QStringLiteral("END");
        QProcess tool;
        tool.start(QStringLiteral("exiftool"), { QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                   QStringLiteral("-Comment=") + comment, path });
        QVERIFY(tool.waitForFinished(60000) && tool.exitCode() == 0);

        Fake& f = *m_fake;
        f.options.entries = { path };
        f.options.filter = QStringLiteral("Comment");
        ExtractionRun run(f, f);
        run.runExtraction(OutputForm::Text);
        QVERIFY(readAll(m_out->filePath(QStringLiteral("extraction.txt"))).contains(comment.toUtf8() + "\r\n"));

        // The same run object is used again with changed options, so it must take them from the
        // Fake at the start of each run and not only when it is built.
        f.options.perFile = true;
        run.runExtraction(OutputForm::Columns);
        QVERIFY(f.errors.isEmpty());
        const QString book = m_out->filePath(QStringLiteral("longjpg_Metadata.xls"));
        const ReadWorkbook read = readWorkbook(book);
        QVERIFY(read.ok);
        QCOMPARE(read.at(1, 1), QStringLiteral("Comment                         "));
        // The cell keeps the first 32,767 characters, all of them x.
        QCOMPARE(read.at(2, 1), comment.left(32767));
        // FreeXL cannot read a string continued over several records, a limit of that
        // reader: the check stays with xlrd here.
    }

    // The frozen column gives the number of header rows that stay in view. The layout by row has
    // no header row, so it has neither a frozen row nor filter buttons.
    void columnLayoutKeepsItsHeaderInView_data()
    {
        QTest::addColumn<bool>("perInput");
        QTest::addColumn<bool>("columns");
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("frozen");
        QTest::newRow("one for all, by column") << false << true << "extraction.xls" << 1;
        QTest::newRow("per file, by column") << true << true << "lensjpg_Metadata.xls" << 1;
        QTest::newRow("per file, by row") << true << false << "lensjpg_Metadata.xls" << 0;
    }

    void columnLayoutKeepsItsHeaderInView()
    {
        QFETCH(bool, perInput);
        QFETCH(bool, columns);
        QFETCH(QString, output);
        QFETCH(int, frozen);
        Fake& f = *m_fake;
        f.options.perFile = perInput;
        const OutputForm sheets = columns ? OutputForm::Columns : OutputForm::Rows;
        f.options.filterTicked = false;
        ExtractionRun run(f, f);
        run.runExtraction(sheets);
        QVERIFY(f.errors.isEmpty());
        const ReadWorkbook book = readWorkbook(m_out->filePath(output));
        QVERIFY(book.ok);
        QCOMPARE(book.frozen, frozen);
        // The filter buttons over the header row and every row below it.
        const QString lastRow = QString::number(book.cells.size());
        // The range must start at A1 and end in the number of the last row; without a header row
        // there must be no range at all.
        QVERIFY2(frozen ? book.autofilter.startsWith(QStringLiteral("A1:")) && book.autofilter.endsWith(lastRow)
                        : book.autofilter.isEmpty(),
            qPrintable(book.autofilter));
        QCOMPARE(book.font, QStringLiteral("Arial"));
    }

    void xlsxHeaderRowFiltersAndStaysInView()
    {
        SpreadsheetApplication app;
        Workbook& workbook = app.addWorkbook();
        workbook.setHeaderRow(true);
        for (int c = 1; c <= 300; ++c) { // wider than the Excel 97-2003 format
            workbook.activeSheet().setCell(1, c, QStringLiteral("field %1").arg(c));
            workbook.activeSheet().setCell(2, c, QStringLiteral("value %1").arg(c));
        }
        workbook.saveAs(m_out->filePath(QStringLiteral("wide.xls")));
        const ReadWorkbook book = readWorkbook(workbook.savedPath());
        QVERIFY(book.ok);
        QCOMPARE(book.frozen, 1);
        // KN is column 300: K is 11 and N is 14, and 11 * 26 + 14 = 300. The range ends at row 2,
        // the last one filled.
        QCOMPARE(book.autofilter, QStringLiteral("A1:KN2"));
        QCOMPARE(book.font, QStringLiteral("Arial"));
        QCOMPARE(book.at(2, 300), QStringLiteral("value 300"));
    }

    void workbookTooLargeForTheFormat()
    {
        // 300 columns do not fit an Excel 97-2003 sheet: the workbook changes format.
        SpreadsheetApplication app;
        // The new workbook becomes the active one, so activeWorkbook() below refers to the same
        // book.
        Worksheet& sheet = app.addWorkbook().activeSheet();
        for (int c = 1; c <= 300; ++c)
            sheet.setCell(1, c, QStringLiteral("field %1").arg(c));
        const QString path = m_out->filePath(QStringLiteral("wide.xls"));
        app.activeWorkbook().saveAs(path);
        QVERIFY(app.activeWorkbook().savedInLargerFormat());
        // Only the extension changes, and the last check makes sure that nothing is left under the
        // name asked for.
        QCOMPARE(app.activeWorkbook().savedPath(), m_out->filePath(QStringLiteral("wide.xlsx")));
        const ReadWorkbook book = readWorkbook(app.activeWorkbook().savedPath());
        QVERIFY(book.ok);
        QCOMPARE(book.at(1, 300), QStringLiteral("field 300"));
        QVERIFY(!QFileInfo::exists(path));
    }

    void workbookSavedUnderANumberedName()
    {
        // A folder in the way of extraction.xls: the next free numbered name is used,
        // never one where a file stands, and the message says where the workbook went.
        QVERIFY(QDir(m_out->path()).mkpath(QStringLiteral("extraction.xls")));
        QVERIFY(QDir(m_out->path()).mkpath(QStringLiteral("extraction1.xls")));
        // The folders occupy the plain name and number 1, and this file occupies number 2, so 3 is
        // the first free number. The file's content is compared afterwards to show it was not
        // touched.
        QFile unrelated(m_out->filePath(QStringLiteral("extraction2.xls")));
        QVERIFY(unrelated.open(QIODevice::WriteOnly));
        unrelated.write("someone else's file");
        unrelated.close();
        Fake& f = *m_fake;
        ExtractionRun run(f, f);
        run.runExtraction(OutputForm::Rows);
        QVERIFY(f.errors.isEmpty());
        QCOMPARE(readAll(m_out->filePath(QStringLiteral("extraction2.xls"))), QByteArray("someone else's file"));
        QCOMPARE(readWorkbook(m_out->filePath(QStringLiteral("extraction3.xls"))).at(2, 1), f.options.entries[0]);
        QCOMPARE(f.messages.size(), 1);
        // Only the end is compared, because the usual closing message comes before it.
        QVERIFY(f.messages[0].endsWith(QStringLiteral("Saved under another name than the usual one:\r\n%1 (instead of %2)")
                                           .arg(m_out->filePath(QStringLiteral("extraction3.xls")),
                                               m_out->filePath(QStringLiteral("extraction.xls")))));
    }

    void fullSheetsGoOnInNewSheets_data()
    {
        QTest::addColumn<bool>("byColumn");
        QTest::addColumn<bool>("headerRow");
        QTest::newRow("columns, the File column repeated") << true << false;
        QTest::newRow("rows") << false << false;
        QTest::newRow("more files than rows, the header row repeated") << false << true;
    }

    void fullSheetsGoOnInNewSheets()
    {
        QFETCH(bool, byColumn);
        QFETCH(bool, headerRow);
        SpreadsheetApplication app;
        Workbook& book = app.addWorkbook();
        Worksheet& sheet = book.activeSheet();
        // The limits of one .xlsx sheet; one cell more has to start a second sheet.
        const int maxColumns = 16384;
        const int maxRows = 1048576;
        if (byColumn) {
            // One file with more fields than a sheet has columns.
            book.setRepeatedColumns(1);
            sheet.setCell(1, 1, QStringLiteral("File"));
            sheet.setCell(2, 1, QStringLiteral("/data/huge.xmp"));
            // Writes the fields 2 to 16394. With the File column the first sheet takes them up to
            // 16384, and the 10 left over follow a repeated File column, which makes 11 columns in
            // the second sheet.
            for (int c = 2; c <= maxColumns + 10; ++c) {
                sheet.setCell(1, c, QStringLiteral("Field %1").arg(c));
                sheet.setCell(2, c, QStringLiteral("value %1").arg(c));
            }
        } else if (headerRow) {
            // One row per file past the first sheet's end: the next sheet starts with the
            // header row again, frozen and filterable.
            book.setHeaderRow(true);
            book.setRepeatedColumns(1);
            sheet.setCell(1, 1, QStringLiteral("File"));
            sheet.setCell(1, 2, QStringLiteral("ISO"));
            // Rows 2 to 1048578 hold files. The last two do not fit the first sheet, so the second
            // has a header and two rows, and its filter range ends at B3.
            for (int r = 2; r <= maxRows + 2; ++r) {
                // Only the rows past the limit get a text of their own, as they are the ones read
                // back and told apart.
                sheet.setCell(r, 1, r > maxRows ? QStringLiteral("/f/%1.jpg").arg(r) : QStringLiteral("/f/same.jpg"));
                sheet.setValue(r, 2, QStringLiteral("400"));
            }
        } else {
            // Three rows too many, and no header row or repeated column is set, so the second
            // sheet holds just these three.
            for (int r = 1; r <= maxRows + 3; ++r)
                sheet.setCell(r, 1, r > maxRows ? QStringLiteral("row %1").arg(r) : QStringLiteral("same"));
        }
        sheet.autofitColumns();
        book.saveAs(m_out->filePath(QStringLiteral("big.xls")));
        QCOMPARE(book.savedPath(), m_out->filePath(QStringLiteral("big.xlsx")));
        QCOMPARE(book.savedSheetCount(), 2);
        // The second argument picks the sheet, counting from 0.
        const ReadWorkbook second = readWorkbook(book.savedPath(), 1);
        QVERIFY(second.ok);
        QCOMPARE(second.sheets, 2);
        if (byColumn) {
            // The first sheet is full (File and 16,383 fields); the second starts with
            // the File column again, then the 10 fields that did not fit.
            QCOMPARE(second.cells.size(), 2);
            QCOMPARE(second.cells[0].size(), 11);
            QCOMPARE(second.at(1, 1), QStringLiteral("File"));
            QCOMPARE(second.at(2, 1), QStringLiteral("/data/huge.xmp"));
            QCOMPARE(second.at(1, 2), QStringLiteral("Field %1").arg(maxColumns + 1));
            QCOMPARE(second.at(2, 11), QStringLiteral("value %1").arg(maxColumns + 10));
        } else if (headerRow) {
            QCOMPARE(second.cells, (QList<QStringList> { { QStringLiteral("File"), QStringLiteral("ISO") },
                                       { QStringLiteral("/f/%1.jpg").arg(maxRows + 1), QStringLiteral("400") },
                                       { QStringLiteral("/f/%1.jpg").arg(maxRows + 2), QStringLiteral("400") } }));
            QCOMPARE(second.frozen, 1);
            QCOMPARE(second.autofilter, QStringLiteral("A1:B3"));
            // Column B in rows 2 and 3, the two ISO values; the repeated header above them stays
            // text.
            QCOMPARE(second.numbers, (QList<QPoint> { QPoint(1, 1), QPoint(1, 2) }));
        } else {
            QCOMPARE(second.cells, (QList<QStringList> { { QStringLiteral("row %1").arg(maxRows + 1) },
                                       { QStringLiteral("row %1").arg(maxRows + 2) },
                                       { QStringLiteral("row %1").arg(maxRows + 3) } }));
        }
    }

    void rowsKeptOnDiskReadBackTheSame_data()
    {
        QTest::addColumn<bool>("byColumn");
        QTest::addColumn<bool>("outOfOrder");
        QTest::newRow("rows") << false << false;
        QTest::newRow("rows, an earlier row written again") << false << true;
        QTest::newRow("columns") << true << false;
        QTest::newRow("columns, an earlier row written again") << true << true;
    }

    void rowsKeptOnDiskReadBackTheSame()
    {
        // Rows written in order go to a temporary file past a threshold, as does the
        // column layout, which names its columns in row 1 as they appear and fills a
        // row's columns in any order. A cell written to an earlier row later brings them
        // all back. Either way the workbook is the one the same cells always gave,
        // widths included.
        QFETCH(bool, byColumn);
        QFETCH(bool, outOfOrder);
        // Fills either workbook with the same calls, so a difference between the saved files can
        // only come from how the rows were kept.
        const auto fill = [&](Workbook& book) {
            Worksheet& sheet = book.activeSheet();
            for (int r = 1; r <= 400; ++r) {
                if (byColumn) {
                    // Row r names the file and fills columns r % 7 + 2, then 2 (backwards).
                    sheet.setCell(1, 1, QStringLiteral("File"));
                    sheet.setCell(r + 1, 1, QStringLiteral("Name %1").arg(r));
                    sheet.setHorizontalAlignment(r + 1, 1, xlLeft);
                    // Row r = 36 fills column 36 % 7 + 2 = 3 and then column 2, so a row's cells
                    // arrive out of order. When r is a multiple of 7 both are column 2, and the
                    // second write repeats the first.
                    for (const int c : { r % 7 + 2, 2 }) {
                        // Writes to row 1 while much later rows are being filled. This must not
                        // count as going back to an earlier row, or the column layout would never
                        // stay in the file.
                        sheet.setCell(1, c, QStringLiteral("Field %1").arg(c));
                        // The texts are 0 to 29 characters long except at r = 36, whose 50 make it
                        // the widest.
                        sheet.setCell(r + 1, c, QString(r == 36 ? 50 : r % 30, u'w'));
                    }
                } else {
                    sheet.setCell(r, 1, QStringLiteral("Name %1").arg(r));
                    sheet.setHorizontalAlignment(r, 1, xlLeft);
                    sheet.setCell(r, 2, QString(r == 36 ? 50 : r % 30, u'w'));
                }
            }
            // The header pushes each file down by one row in the column layout, so both row
            // numbers are one higher there.
            const int last = byColumn ? 401 : 400;
            const int widest = byColumn ? 37 : 36;
            // Replaces a cell of the row still being written, which is allowed without bringing
            // the earlier rows back.
            sheet.setCell(last, 2, QStringLiteral("short")); // the last cell written again
            if (outOfOrder)
                sheet.setCell(widest, 2, QStringLiteral("x")); // replaces the widest text
            // Comes after the overwritten cells, so the width has to follow the texts that are
            // left and not the widest one ever written.
            sheet.autofitColumns();
        };
        SpreadsheetApplication app;
        Workbook& inMemory = app.addWorkbook();
        fill(inMemory);
        QVERIFY(!holdsFileIn(m_temp.path())); // nothing went to a file
        inMemory.saveAs(m_out->filePath(QStringLiteral("memory.xls")));
        // A threshold this low is passed within the 400 rows, while the workbook above stays in
        // memory with its default.
        Workbook onDisk(1024);
        fill(onDisk);
        // After the write to an earlier row the rows are back in memory and the temporary file
        // must be closed.
        QCOMPARE(holdsFileIn(m_temp.path()), !outOfOrder); // the rows in order went to a file
        onDisk.saveAs(m_out->filePath(QStringLiteral("disk.xls")));
        // Compares byte for byte, so nothing that varies from one save to the next, such as the
        // time, may be written to the file.
        QCOMPARE(readAll(m_out->filePath(QStringLiteral("disk.xls"))), readAll(m_out->filePath(QStringLiteral("memory.xls"))));
        const ReadWorkbook book = readWorkbook(m_out->filePath(QStringLiteral("disk.xls")));
        const int first = byColumn ? 1 : 0;
        QCOMPARE(book.at(400 + first, 2), QStringLiteral("short"));
        // Row 36 holds the widest text, or the x that replaced it.
        QCOMPARE(book.at(36 + first, 2), outOfOrder ? QStringLiteral("x") : QString(50, u'w'));
        if (byColumn) {
            QCOMPARE(book.at(1, 1), QStringLiteral("File"));
            QCOMPARE(book.at(1, 8), QStringLiteral("Field 8"));
            QCOMPARE(book.at(7, 8), QString(6, u'w')); // file 6 fills column 6 % 7 + 2
        }
        // Index 1 is the second column. Once the 50 characters are replaced, the longest text left
        // has 29, as r % 30 never exceeds that.
        QCOMPARE(book.widths.value(1), fittedColumnWidth(textWidthPixels(QString(outOfOrder ? 29 : 50, u'w'))));
    }

    void xlsxTextThatLooksLikeAnEscapeStaysAsItIs()
    {
        SpreadsheetApplication app;
        Worksheet& sheet = app.addWorkbook().activeSheet();
        // In .xlsx an underscore, an x, four hexadecimal digits and another underscore stand for
        // one character, so _x0041_ would read back as A unless its first underscore is escaped.
        // The fourth text only resembles the pattern and needs no escape.
        const QStringList texts { QStringLiteral("_x0041_"), QStringLiteral("a_x000D_b"), QStringLiteral("_x005F_x0041_"),
            QStringLiteral("_xZZZZ_ and _x41_ stay"), QStringLiteral("__x0042__") };
        for (int c = 1; c <= 300; ++c) // wider than the Excel 97-2003 format
            sheet.setCell(1, c, texts[c % texts.size()]);
        // Characters XML cannot hold (UCS-2 tags carry U+FFFE and U+FFFF) show as ExifTool
        // shows a control character; the workbook stays readable.
        sheet.setCell(2, 1, QStringLiteral("a") + QChar(0xFFFE) + QStringLiteral("b") + QChar(0xFFFF) + QChar(0x01));
        // Escaping makes text longer: the cut comes after it, so the cell stays within the
        // format's limit and the workbook is saved.
        const QString escapes = QStringLiteral("_x0041_").repeated(5000);
        // 5000 times 7 characters make 35,000, which is over the cell limit even before escaping.
        sheet.setCell(2, 2, escapes);
        app.activeWorkbook().saveAs(m_out->filePath(QStringLiteral("escapes.xls")));
        const ReadWorkbook book = readWorkbook(app.activeWorkbook().savedPath());
        QVERIFY(book.ok);
        for (int c = 1; c <= 300; ++c)
            QCOMPARE(book.at(1, c), texts[c % texts.size()]);
        // Each of the three characters turns into one dot: one after a and two after b.
        QCOMPARE(book.at(2, 1), QStringLiteral("a.b.."));
        const QString cut = book.at(2, 2);
        // Accepts a cut at any position as long as nothing is altered. The next check bounds how
        // much may be lost: 32767 / 13 is 2520 whole escapes, or 17,640 characters read back.
        QVERIFY(escapes.startsWith(cut));
        // 13 characters stored for each 7 read: as many as fit.
        QVERIFY2(cut.size() >= 32767 / 13 * 7, qPrintable(QString::number(cut.size())));
    }

    void theOtherFormatsTwinIsRemoved()
    {
        // An older, larger result in the other format would pass for the current one.
        for (const QString& name : { QStringLiteral("extraction.xlsx"), QStringLiteral("lensjpg_Metadata.xlsx") }) {
            QFile old(m_out->filePath(name));
            QVERIFY(old.open(QIODevice::WriteOnly));
        }
        Fake& f = *m_fake;
        ExtractionRun run(f, f);
        run.runExtraction(OutputForm::Rows);
        // Runs once more with one workbook per file, so the twin is removed under both ways of
        // naming.
        f.options.perFile = true;
        run.runExtraction(OutputForm::Rows);
        QVERIFY(f.errors.isEmpty());
        QVERIFY(QFileInfo::exists(m_out->filePath(QStringLiteral("extraction.xls"))));
        QVERIFY(QFileInfo::exists(m_out->filePath(QStringLiteral("lensjpg_Metadata.xls"))));
        QVERIFY(!QFileInfo::exists(m_out->filePath(QStringLiteral("extraction.xlsx"))));
        QVERIFY(!QFileInfo::exists(m_out->filePath(QStringLiteral("lensjpg_Metadata.xlsx"))));
        // And the other way round.
        SpreadsheetApplication app;
        Worksheet& sheet = app.addWorkbook().activeSheet();
        for (int c = 1; c <= 300; ++c)
            sheet.setCell(1, c, QStringLiteral("x"));
        // The .xls of the first run still exists here. Since 300 columns force the .xlsx format,
        // the save has to remove that older file although its name was the one asked for.
        app.activeWorkbook().saveAs(m_out->filePath(QStringLiteral("extraction.xls")));
        QVERIFY(QFileInfo::exists(m_out->filePath(QStringLiteral("extraction.xlsx"))));
        QVERIFY(!QFileInfo::exists(m_out->filePath(QStringLiteral("extraction.xls"))));
    }
};

QTEST_GUILESS_MAIN(TestWorkbookWriter)
#include "tst_workbookwriter.moc"
