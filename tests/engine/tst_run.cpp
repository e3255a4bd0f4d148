#include "support/testfiles.h"
#include "engine/run/extractionrun.h"
#include "engine/run/jsonlineswriter.h"
#include "engine/run/outputnames.h"
#include "engine/workbook/columnwidth.h"
#include "engine/workbook/csvfile.h"
#include "engine/run/runoptions.h"
#include "engine/base/localtext.h"
#include "support/workbookreader.h"
#include "support/privatetemp.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <unistd.h>

using namespace corvane;

namespace {

// The window's choices and what it shows, for a run without a window.
struct Fake : OptionChoices, RunView, ProgressDisplay {
    QStringList messages;
    QStringList errors;
    QStringList texts;
    QList<int> values;
    QString m_text = QStringLiteral("Progress Bar");
    int m_value = 0;
    std::function<void(int)> onFile;

    ProgressDisplay* progressBar() override { return this; }
    void setBusy(bool) override { }
    void showMessage(const QString& text) override { messages.append(text); }
    void reportError(const QString& text) override { errors.append(text); }
    void fileStarted(int index, int) override
    {
        if (onFile)
            onFile(index);
    }

    QString text() const override { return m_text; }
    void setText(const QString& text) override
    {
        // The wait puts its text back at the end: record changes only.
        if (texts.isEmpty() || texts.last() != text)
            texts.append(text);
        m_text = text;
    }
    int value() const override { return m_value; }
    void setValue(int value) override
    {
        m_value = value;
        values.append(value);
    }
};

const QByteArray kLensLines = "Lens Model                      : Corvane 35mm F2\r\n"
                              "Image Size                      : 32x24\r\n"
                              "Megapixels                      : 0.000768\r\n";
const QByteArray kNoLensLines = "Image Size                      : 32x24\r\n"
                                "Megapixels                      : 0.000768\r\n";

} // namespace

class TestRun : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_temp.start();
        m_out = std::make_unique<QTemporaryDir>();
        m_fake = std::make_unique<Fake>();
        m_fake->options.folder = m_out->path() + u'/';
        m_fake->options.filter = QStringLiteral("Megapixels,Image Size,Lens Model");
        m_fake->options.filterTicked = true;
        m_fake->options.entries = { testData(QStringLiteral("lens.jpg")), testData(QStringLiteral("nolens.jpg")) };
    }

    void cleanup()
    {
        QVERIFY2(m_temp.isEmpty(),
            "the run left something in the temporary folder");
        qunsetenv("TEMP");
    }

    void textOneFileForAll()
    {
        Fake& f = *m_fake;
        f.options.filter = QStringLiteral("Megapixels,Image Size,Lens Model, Bogus");
        QFile old(m_out->filePath(QStringLiteral("extraction.txt")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an old run's output\r\n");
        old.close();
        ExtractionRun run(f, f);
        run.runExtraction(OutputForm::Text);
        QCOMPARE(readAll(m_out->filePath(QStringLiteral("extraction.txt"))),
            "File: " + f.options.entries[0].toUtf8() + "\r\n" + kLensLines + "-----------------------\r\n" + "File: "
                + f.options.entries[1].toUtf8() + "\r\n" + kNoLensLines);
        QCOMPARE(f.messages, QStringList { QStringLiteral("Done.\r\n\r\nFilter field(s):\r\n\r\n Bogus\r\n\r\nWas not found in file(s).") });
        QVERIFY(f.errors.isEmpty());
        QCOMPARE(f.values, (QList<int> { 50, 100, 0 }));
        QCOMPARE(f.texts, (QStringList { "Processing: lens.jpg", "Processing: nolens.jpg", "Progress Bar" }));
        QCOMPARE(run.failures(), 0);
    }

    void textPerFile()
    {
        Fake& f = *m_fake;
        f.options.perFile = true;
        f.options.entries << QStringLiteral("/nonexistent/missing.png");
        ExtractionRun run(f, f);
        run.runExtraction(OutputForm::Text);
        QCOMPARE(readAll(m_out->filePath(QStringLiteral("lensjpg_Metadata.txt"))), kLensLines);
        QCOMPARE(readAll(m_out->filePath(QStringLiteral("nolensjpg_Metadata.txt"))), kNoLensLines);
        QCOMPARE(readAll(m_out->filePath(QStringLiteral("missingpng_Metadata.txt"))), QByteArray());
        QVERIFY(!QFileInfo::exists(m_out->filePath(QStringLiteral("extraction.txt"))));
    }

    void unfilteredRunKeepsEveryLine()
    {
        Fake& f = *m_fake;
        f.options.filterTicked = false; // the text stays, but is not used
        f.options.entries = { testData(QStringLiteral("lens.jpg")) };
        ExtractionRun run(f, f);
        run.runExtraction(OutputForm::Text);
        const QByteArray out = readAll(m_out->filePath(QStringLiteral("extraction.txt")));
        QVERIFY(!out.contains("ExifTool Version Number")); // line 0 of the report
        QVERIFY(out.contains("File Type                       : JPEG\r\n"));
        QVERIFY(out.contains("Comment                         : a: b\r\n"));
        QVERIFY(!out.contains("-----"));
        QCOMPARE(f.messages, QStringList { QStringLiteral("Done.") });
    }

    void preconditions()
    {
        Fake& f = *m_fake;
        f.options.entries.clear();
        ExtractionRun run(f, f);
        run.runExtraction(OutputForm::Text);
        f.options.entries = { testData(QStringLiteral("lens.jpg")) };
        f.options.filter.clear();
        run.runExtraction(OutputForm::Rows);
        QCOMPARE(f.messages, (QStringList { "No files added.", "No filters added." }));
        QVERIFY(QDir(m_out->path()).isEmpty());
        QVERIFY(!run.isRunning());
    }

    void progressAndReentry()
    {
        Fake& f = *m_fake;
        f.options.entries = { testData("lens.jpg"), testData("nolens.jpg"), testData("lens.jpg"), QStringLiteral("plain") };
        ExtractionRun run(f, f);
        int nested = 0;
        f.onFile = [&](int) {
            run.runExtraction(OutputForm::Text); // ignored: a run is in progress
            ++nested;
        };
        run.runExtraction(OutputForm::Text);
        QCOMPARE(nested, 4);
        QCOMPARE(f.values, (QList<int> { 25, 50, 75, 100, 0 }));
        QCOMPARE(f.texts.at(3), QStringLiteral("Processing: plain"));
        QCOMPARE(f.texts.last(), QStringLiteral("Progress Bar"));
        QCOMPARE(f.messages.size(), 1);
    }

    void progressIsTheIntegerPartOfTheShare()
    {
        Fake& f = *m_fake;
        f.options.filterTicked = false;
        f.options.entries.clear();
        for (int i = 1; i <= 100; ++i)
            f.options.entries << QStringLiteral("/nonexistent/%1.jpg").arg(i);
        ExtractionRun run(f, f);
        run.runExtraction(OutputForm::Text);
        // 29 / 100 x 100 is 28.999... in floating point.
        QCOMPARE(f.values.size(), 101);
        for (int i = 1; i <= 100; ++i)
            QCOMPARE(f.values[i - 1], i);
        QCOMPARE(run.unreadFiles().size(), 100);
        QVERIFY(f.messages.value(0).endsWith(QStringLiteral("/nonexistent/20.jpg (No such file or directory)\r\nand 80 more")));
    }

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
        const QStringList numbers { "100", "5.6", "0.307", "-0.33", "1.50", "100.0", "0", "0.000", "123456789012345",
            "-123456.789012345", "0.000000000000001", "-0.000000000000001" };
        const QStringList texts { "00123", "+0.7", "-0", "-0.00", "1/250", "35.0 mm", "6.0 MP", "1e5", "0x10", " 12", "12 ",
            "1,000", "12.", ".5", "-", "1234567890123456", "0.1234567890123456", "\u0661\u0662",
            // More decimals than a workbook has formats for.
            "0.0000000000000001", "-0.00000000000000000000000000000001" };
        SpreadsheetApplication app;
        Workbook& book = app.addWorkbook();
        Worksheet& sheet = book.activeSheet();
        const QStringList values = numbers + texts;
        for (int c = 1; c <= values.size(); ++c) {
            sheet.setCell(1, c, values[c - 1]); // a name, though it reads like a number
            sheet.setValue(2, c, values[c - 1]);
            sheet.setHorizontalAlignment(2, c, xlLeft);
        }
        for (int c = values.size() + 1; largerFormat && c <= 300; ++c)
            sheet.setValue(2, c, QStringLiteral("1"));
        sheet.autofitColumns();
        book.saveAs(m_out->filePath(QStringLiteral("numbers")));
        QCOMPARE(book.savedInLargerFormat(), largerFormat);
        const ReadWorkbook read = readWorkbook(book.savedPath());
        QVERIFY(read.ok);
        for (int c = 1; c <= values.size(); ++c) {
            QCOMPARE(read.at(1, c), values[c - 1]);
            QCOMPARE(read.at(2, c), values[c - 1]);
            QVERIFY2(read.numbers.contains(QPoint(c - 1, 1)) == (c <= numbers.size()), qPrintable(values[c - 1]));
            QVERIFY(!read.numbers.contains(QPoint(c - 1, 0)));
        }
        if (!largerFormat)
            QCOMPARE(readWithFreeXL(book.savedPath()), withPlainNumbers(read));
    }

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
        f.options.entries << testData(QStringLiteral("lens.jpg"));
        ExtractionRun run(f, f);
        run.runExtraction(sheets);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(u'\n')));
        const QString lensName = QStringLiteral("Lens Model                      ");
        const QString sizeName = QStringLiteral("Image Size                      ");

        if (!perInput) {
            const ReadWorkbook book = readWorkbook(m_out->filePath(QStringLiteral("extraction.xls")));
            QVERIFY(book.ok);
            QCOMPARE(readWithFreeXL(m_out->filePath(QStringLiteral("extraction.xls"))), withPlainNumbers(book));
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
                for (int r = 1; r <= book.cells.size() && !second; ++r) {
                    if (book.at(r, 1) == QStringLiteral("File: ") + f.options.entries[1])
                        second = r;
                }
                QVERIFY(second > 3);
                QCOMPARE(book.cells[second - 2], QStringList(book.cells[second - 2].size(), QString())); // the empty row
                QVERIFY(!book.at(2, 1).isEmpty() && !book.at(2, 2).isEmpty());
            }
            QVERIFY(book.left.contains(QPoint(0, 1)));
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
        const QByteArray latin1 = QFile::encodeName(files.path()) + "/lat\xe9.jpg";
        QVERIFY(QFile::copy(testData(QStringLiteral("lens.jpg")), files.filePath(QStringLiteral("plain.jpg"))));
        QVERIFY(::rename(QFile::encodeName(files.filePath(QStringLiteral("plain.jpg"))).constData(), latin1.constData()) == 0);
        // QTemporaryDir cannot name it to remove it.
        const auto removeAtEnd = qScopeGuard([&] { ::unlink(latin1.constData()); });
        Fake& f = *m_fake;
        f.options.filterTicked = false;
        const OutputForm sheets = columns ? OutputForm::Columns : OutputForm::Rows;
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

    void missingToolIsReportedOnce()
    {
        qputenv("CORVANE_EXIFTOOL", "/nonexistent/exiftool");
        Fake& f = *m_fake;
        f.options.perFile = true;
        ExtractionRun run(f, f);
        run.runExtraction(OutputForm::Text);
        qunsetenv("CORVANE_EXIFTOOL");
        QCOMPARE(f.errors.size(), 1);
        QVERIFY(f.errors[0].startsWith(QStringLiteral("ExifTool was not found")));
        QVERIFY(f.errors[0].contains(QStringLiteral("in Corvix2021/08/31.Form1.ExtractMeta at line 106")));
        // Without a tool nothing can be read: the run stops there, writes nothing and
        // never says "Done.".
        QVERIFY(!QFileInfo::exists(m_out->filePath(QStringLiteral("lensjpg_Metadata.txt"))));
        QVERIFY(f.messages.isEmpty());
        QCOMPARE(run.failures(), 1);
        QCOMPARE(run.outcome(), RunOutcome::Stopped);
    }

    void unwritableOutputIsReported_data()
    {
        QTest::addColumn<bool>("perInput");
        QTest::addColumn<int>("errors");
        QTest::addColumn<bool>("done");
        // Each file's own output fails on its own; the one output for all files would
        // have a gap, so the run ends at its first failed write, without "Done.".
        QTest::newRow("per file") << true << 2 << true;
        QTest::newRow("one for all") << false << 1 << false;
    }

    void unwritableOutputIsReported()
    {
        QFETCH(bool, perInput);
        QFETCH(int, errors);
        QFETCH(bool, done);
        Fake& f = *m_fake;
        f.options.perFile = perInput;
        QFile blocker(m_out->filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        f.options.folder = blocker.fileName() + QStringLiteral("/sub"); // a folder inside a file cannot exist
        ExtractionRun run(f, f);
        run.runExtraction(OutputForm::Text);
        QCOMPARE(f.errors.size(), errors);
        QVERIFY(f.errors[0].contains(QStringLiteral("at line 142")));
        QCOMPARE(f.messages.size(), done ? 1 : 0);
        QCOMPARE(run.outcome(), done ? RunOutcome::Completed : RunOutcome::Stopped);
    }

    void outputNames_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::newRow("extension kept without its dot") << "/pics/a.jpg" << "/out/ajpg_Metadata.txt";
        QTest::newRow("two dots") << "/pics/a.b.png" << "/out/a.bpng_Metadata.txt";
        QTest::newRow("no dot") << "/home/u/readme" << "/out/readme_Metadata.txt";
        QTest::newRow("dot only in a folder") << "/home/u/my.dir/readme" << "/out/readme_Metadata.txt";
        QTest::newRow("relative without folder") << "notes" << "/out/notes_Metadata.txt";
    }

    void outputNames()
    {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QCOMPARE(perFileOutputPath(QStringLiteral("/out/"), input, QStringLiteral(".txt")), output);
        OutputNames names;
        const QString first = names.resolve(QStringLiteral("/out/IMG_0001JPG_Metadata.txt"), QStringLiteral("/a/IMG_0001.JPG"));
        QCOMPARE(names.resolve(QStringLiteral("/out/IMG_0001JPG_Metadata.txt"), QStringLiteral("/b/IMG_0001.JPG")),
            QStringLiteral("/out/IMG_0001JPG_Metadata (2).txt"));
        QCOMPARE(names.resolve(QStringLiteral("/out/IMG_0001JPG_Metadata.txt"), QStringLiteral("/a/IMG_0001.JPG")), first);
        QCOMPARE(names.resolve(QStringLiteral("/out/IMG_0001JPG_Metadata.txt"), QStringLiteral("/c/IMG_0001.JPG")),
            QStringLiteral("/out/IMG_0001JPG_Metadata (3).txt"));
    }

    void csvShowsFormulasAsText_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("written");
        QTest::newRow("formula") << "=HYPERLINK(\"x\")" << "'=HYPERLINK(\"x\")";
        QTest::newRow("file name") << "=1+2.jpg" << "'=1+2.jpg";
        QTest::newRow("at") << "@SUM(A1)" << "'@SUM(A1)";
        QTest::newRow("plus") << "+A1" << "'+A1";
        QTest::newRow("minus") << "-2+3" << "'-2+3";
        QTest::newRow("permissions") << "-rw-r--r--" << "'-rw-r--r--";
        QTest::newRow("tab") << "\tx" << "'\tx";
        QTest::newRow("carriage return") << "\rx" << "'\rx";
        QTest::newRow("guarded already") << "'=1+2" << "''=1+2";
        QTest::newRow("quote") << "'quoted'" << "''quoted'";
        QTest::newRow("negative number") << "-0.3" << "-0.3";
        QTest::newRow("positive number") << "+0.7" << "+0.7";
        QTest::newRow("exponent") << "-1.5e3" << "-1.5e3";
        QTest::newRow("plain") << "1/250" << "1/250";
        QTest::newRow("inside") << "a=b" << "a=b";
        QTest::newRow("empty") << "" << "";
    }

    void csvShowsFormulasAsText()
    {
        QFETCH(QString, cell);
        QFETCH(QString, written);
        QCOMPARE(csvCellText(cell), written);
    }

    void longNamesStayWithinTheFileSystemsLimit_data()
    {
        QTest::addColumn<QString>("stem");
        QTest::newRow("fits as it is") << QString(230, u'n');
        QTest::newRow("243 bytes") << QString(243, u'n');
        QTest::newRow("250 bytes") << QString(250, u'n');
        QTest::newRow("239 bytes: .xls fits, .xlsx does not") << QString(239, u'n');
        QTest::newRow("255 bytes") << QString(255, u'n');
        QTest::newRow("two-byte letters") << QString(126, QChar(0xe9));
        QTest::newRow("pairs at the cut") << QStringLiteral("\U0001F4F7").repeated(70);
        QTest::newRow("a byte that is not UTF-8") << decodeLocal(QByteArray(200, 'x') + "\xe9" + QByteArray(60, 'y'));
    }

    void longNamesStayWithinTheFileSystemsLimit()
    {
        // Each output name, numbered ones included, is at most 255 bytes with its final
        // extension (a workbook's ".xls" may be saved as ".xlsx"), whole characters, and
        // two long inputs that begin alike get different names.
        QFETCH(QString, stem);
        for (const OutputFormRow& form : outputForms()) {
            const QString extension = form.extension.toString();
            const qsizetype growth = form.extensionGrowth;
            OutputNames names(growth);
            QSet<QString> seen;
            for (const QString& input : { stem + QStringLiteral(".jpg"), stem + QStringLiteral("2.jpg"), stem + QStringLiteral(".jpg") }) {
                for (const QString& folder : { QStringLiteral("/a/"), QStringLiteral("/b/") }) {
                    const QString path = names.resolve(
                        perFileOutputPath(QStringLiteral("/out/"), folder + input, extension, growth), folder + input);
                    const QString name = path.mid(5);
                    QVERIFY2(encodeLocal(name).size() + growth <= 255, qPrintable(name));
                    QCOMPARE(decodeLocal(encodeLocal(name)), name); // no character cut in two
                    QVERIFY(name.endsWith(QStringLiteral("_Metadata") + extension) || name.endsWith(u')' + extension));
                    seen.insert(path);
                }
            }
            QCOMPARE(seen.size(), 4);
            const QString whole = stem + QStringLiteral("jpg_Metadata") + extension;
            if (encodeLocal(whole).size() + growth <= 255)
                QVERIFY(seen.contains(QStringLiteral("/out/") + whole));
        }
    }

    void sameNameFromTwoFoldersKeepsBoth_data()
    {
        QTest::addColumn<bool>("spreadsheet");
        QTest::newRow("text") << false;
        QTest::newRow("workbook") << true;
    }

    void sameNameFromTwoFoldersKeepsBoth()
    {
        QFETCH(bool, spreadsheet);
        QTemporaryDir cameras;
        QDir().mkpath(cameras.filePath(QStringLiteral("100CANON")));
        QDir().mkpath(cameras.filePath(QStringLiteral("101CANON")));
        const QString a = cameras.filePath(QStringLiteral("100CANON/IMG_0001.JPG"));
        const QString b = cameras.filePath(QStringLiteral("101CANON/IMG_0001.JPG"));
        QFile::copy(testData(QStringLiteral("lens.jpg")), a);
        QFile::copy(testData(QStringLiteral("nolens.jpg")), b);
        Fake& f = *m_fake;
        f.options.perFile = true;
        f.options.entries = { a, b, a }; // the same path twice replaces its own output
        ExtractionRun run(f, f);
        run.runExtraction(spreadsheet ? OutputForm::Rows : OutputForm::Text);
        const QString ext = spreadsheet ? QStringLiteral(".xls") : QStringLiteral(".txt");
        QCOMPARE(QDir(m_out->path()).entryList(QDir::Files),
            (QStringList { "IMG_0001JPG_Metadata (2)" + ext, "IMG_0001JPG_Metadata" + ext }));
        if (!spreadsheet) {
            QCOMPARE(readAll(m_out->filePath(QStringLiteral("IMG_0001JPG_Metadata.txt"))), kLensLines);
            QCOMPARE(readAll(m_out->filePath(QStringLiteral("IMG_0001JPG_Metadata (2).txt"))), kNoLensLines);
        } else {
            QCOMPARE(readWorkbook(m_out->filePath(QStringLiteral("IMG_0001JPG_Metadata (2).xls"))).at(1, 2), QStringLiteral("32x24"));
        }
    }

    void columnsFollowTheirNames()
    {
        // No filter: the two files yield different fields, and some names more than once
        // each ("Focal Length" twice, as ExifTool 12.57 prints it).
        Fake& f = *m_fake;
        f.options.filterTicked = false;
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
        for (int file = 0; file < 2; ++file) {
            Fake single;
            single.options.folder = m_out->path() + QStringLiteral("/text/");
            single.options.entries = { inputs[file] };
            ExtractionRun text(single, single);
            text.runExtraction(OutputForm::Text);
            const QStringList lines = QString::fromUtf8(readAll(single.options.folder + QStringLiteral("extraction.txt"))).split(QStringLiteral("\r\n"));
            QHash<QString, int> seen;
            int checked = 0;
            for (const QString& line : lines.mid(1)) {
                const qsizetype sep = line.indexOf(QStringLiteral(": "));
                if (sep < 0)
                    continue;
                const QString name = line.left(sep);
                const int k = ++seen[name];
                int column = -1;
                for (int c = 0, found = 0; c < header.size(); ++c) {
                    if (header[c] == name && ++found == k)
                        column = c;
                }
                QVERIFY2(column > 0, qPrintable(name));
                const QString value = line.mid(sep + 2);
                QCOMPARE(book.at(file + 2, column + 1), value);
                ++checked;
            }
            QVERIFY(checked > 10);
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

    void missingOutputFolderIsCreated()
    {
        Fake& f = *m_fake;
        f.options.folder = m_out->path() + QStringLiteral("/new/deeper/");
        ExtractionRun run(f, f);
        run.runExtraction(OutputForm::Text);
        QVERIFY(f.errors.isEmpty());
        QVERIFY(readAll(f.options.folder + QStringLiteral("extraction.txt")).startsWith("File: "));
        f.options.perFile = true;
        f.options.folder = m_out->path() + QStringLiteral("/books");
        run.runExtraction(OutputForm::Rows);
        QVERIFY(readWorkbook(f.options.folder + QStringLiteral("/lensjpg_Metadata.xls")).ok);
    }

    void longValuesAreCutInCellsOnly()
    {
        QTemporaryDir files;
        const QString path = files.filePath(QStringLiteral("long.jpg"));
        QFile::copy(testData(QStringLiteral("nolens.jpg")), path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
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

        f.options.perFile = true;
        run.runExtraction(OutputForm::Columns);
        QVERIFY(f.errors.isEmpty());
        const QString book = m_out->filePath(QStringLiteral("longjpg_Metadata.xls"));
        const ReadWorkbook read = readWorkbook(book);
        QVERIFY(read.ok);
        QCOMPARE(read.at(1, 1), QStringLiteral("Comment                         "));
        QCOMPARE(read.at(2, 1), comment.left(32767));
        // FreeXL cannot read a string continued over several records, a limit of that
        // reader: the check stays with xlrd here.
    }

    void slowFileIsStoppedAndTheRunGoesOn()
    {
        Fake& f = *m_fake;
        f.options.timeLimitSeconds = 1;
        f.options.filterTicked = false;
        f.options.perFile = true;
        f.options.entries = { QStringLiteral("/data/first.jpg"), QStringLiteral("/data/stuck.jpg"), QStringLiteral("/data/last.jpg") };
        qputenv("FAKE_TOOL_HANG", "stuck");
        ExtractionRun run(f, f);
        run.setExifTool(QStringLiteral(FAKE_TOOL));
        run.runExtraction(OutputForm::Text);
        qunsetenv("FAKE_TOOL_HANG");
        QCOMPARE(f.errors.size(), 1);
        QVERIFY(f.errors[0].startsWith(QStringLiteral("ExifTool took longer than 1 s to read /data/stuck.jpg and was stopped\r\n")));
        QVERIFY(f.errors[0].contains(QStringLiteral("at line 136")));
        QCOMPARE(readAll(m_out->filePath(QStringLiteral("stuckjpg_Metadata.txt"))), QByteArray());
        QCOMPARE(readAll(m_out->filePath(QStringLiteral("lastjpg_Metadata.txt"))), QByteArray("File                            : /data/last.jpg\r\n"));
        // The file is named again at the end: "Done." alone would say every file was read.
        QCOMPARE(f.messages, QStringList { QStringLiteral("Done.\r\n\r\nThese file(s) could not be read:\r\n"
                                                          "/data/stuck.jpg (ExifTool took longer than 1 s to read it and was stopped)") });
    }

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
        QCOMPARE(book.autofilter, QStringLiteral("A1:KN2"));
        QCOMPARE(book.font, QStringLiteral("Arial"));
        QCOMPARE(book.at(2, 300), QStringLiteral("value 300"));
    }

    void workbookTooLargeForTheFormat()
    {
        // 300 columns do not fit an Excel 97-2003 sheet: the workbook changes format.
        SpreadsheetApplication app;
        Worksheet& sheet = app.addWorkbook().activeSheet();
        for (int c = 1; c <= 300; ++c)
            sheet.setCell(1, c, QStringLiteral("field %1").arg(c));
        const QString path = m_out->filePath(QStringLiteral("wide.xls"));
        app.activeWorkbook().saveAs(path);
        QVERIFY(app.activeWorkbook().savedInLargerFormat());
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
        const int maxColumns = 16384;
        const int maxRows = 1048576;
        if (byColumn) {
            // One file with more fields than a sheet has columns.
            book.setRepeatedColumns(1);
            sheet.setCell(1, 1, QStringLiteral("File"));
            sheet.setCell(2, 1, QStringLiteral("/data/huge.xmp"));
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
            for (int r = 2; r <= maxRows + 2; ++r) {
                sheet.setCell(r, 1, r > maxRows ? QStringLiteral("/f/%1.jpg").arg(r) : QStringLiteral("/f/same.jpg"));
                sheet.setValue(r, 2, QStringLiteral("400"));
            }
        } else {
            for (int r = 1; r <= maxRows + 3; ++r)
                sheet.setCell(r, 1, r > maxRows ? QStringLiteral("row %1").arg(r) : QStringLiteral("same"));
        }
        sheet.autofitColumns();
        book.saveAs(m_out->filePath(QStringLiteral("big.xls")));
        QCOMPARE(book.savedPath(), m_out->filePath(QStringLiteral("big.xlsx")));
        QCOMPARE(book.savedSheetCount(), 2);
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
        const auto fill = [&](Workbook& book) {
            Worksheet& sheet = book.activeSheet();
            for (int r = 1; r <= 400; ++r) {
                if (byColumn) {
                    // Row r names the file and fills columns r % 7 + 2, then 2 (backwards).
                    sheet.setCell(1, 1, QStringLiteral("File"));
                    sheet.setCell(r + 1, 1, QStringLiteral("Name %1").arg(r));
                    sheet.setHorizontalAlignment(r + 1, 1, xlLeft);
                    for (const int c : { r % 7 + 2, 2 }) {
                        sheet.setCell(1, c, QStringLiteral("Field %1").arg(c));
                        sheet.setCell(r + 1, c, QString(r == 36 ? 50 : r % 30, u'w'));
                    }
                } else {
                    sheet.setCell(r, 1, QStringLiteral("Name %1").arg(r));
                    sheet.setHorizontalAlignment(r, 1, xlLeft);
                    sheet.setCell(r, 2, QString(r == 36 ? 50 : r % 30, u'w'));
                }
            }
            const int last = byColumn ? 401 : 400;
            const int widest = byColumn ? 37 : 36;
            sheet.setCell(last, 2, QStringLiteral("short")); // the last cell written again
            if (outOfOrder)
                sheet.setCell(widest, 2, QStringLiteral("x")); // replaces the widest text
            sheet.autofitColumns();
        };
        SpreadsheetApplication app;
        Workbook& inMemory = app.addWorkbook();
        fill(inMemory);
        QVERIFY(!inMemory.activeSheet().data().isSpilled());
        inMemory.saveAs(m_out->filePath(QStringLiteral("memory.xls")));
        Workbook& onDisk = app.addWorkbook();
        onDisk.activeSheet().setSpillThresholdForTests(1024);
        fill(onDisk);
        QCOMPARE(onDisk.activeSheet().data().isSpilled(), !outOfOrder);
        onDisk.saveAs(m_out->filePath(QStringLiteral("disk.xls")));
        QCOMPARE(readAll(m_out->filePath(QStringLiteral("disk.xls"))), readAll(m_out->filePath(QStringLiteral("memory.xls"))));
        const ReadWorkbook book = readWorkbook(m_out->filePath(QStringLiteral("disk.xls")));
        const int first = byColumn ? 1 : 0;
        QCOMPARE(book.at(400 + first, 2), QStringLiteral("short"));
        QCOMPARE(book.at(36 + first, 2), outOfOrder ? QStringLiteral("x") : QString(50, u'w'));
        if (byColumn) {
            QCOMPARE(book.at(1, 1), QStringLiteral("File"));
            QCOMPARE(book.at(1, 8), QStringLiteral("Field 8"));
            QCOMPARE(book.at(7, 8), QString(6, u'w')); // file 6 fills column 6 % 7 + 2
        }
        QCOMPARE(book.widths.value(1), fittedColumnWidth(textWidthPixels(QString(outOfOrder ? 29 : 50, u'w'))));
    }

    void jsonLinesGiveBackEveryReportLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("padded name") << QStringLiteral("Lens Model                      : Corvane 35mm F2");
        QTest::newRow("name of 32 and more") << QStringLiteral("Composite Image Size And More Than 32 : 4000x3000");
        QTest::newRow("empty value") << QStringLiteral("Comment                         : ");
        QTest::newRow("value with the separator") << QStringLiteral("Lens                            : a: b : c");
        QTest::newRow("no separator") << QStringLiteral("Warning without a separator");
        QTest::newRow("name padded otherwise") << QStringLiteral("Title  : short padding");
        QTest::newRow("byte that is not UTF-8") << decodeLocal("Artist                          : Jos\xe9 \"q\" \\ \t");
        QTest::newRow("name that is not UTF-8") << decodeLocal("Caf\xe9                            : x");
        // U+1F4F7's low half, DCF7, lies where escaped bytes do: it is a character all the same.
        QTest::newRow("pair whose low half looks like a byte") << QStringLiteral("Title                           : \U0001F4F7 \U00020080");
        QTest::newRow("control characters") << QStringLiteral("Title                           : a\r\nb\u0001\u001b[31m");
    }

    void jsonLinesGiveBackEveryReportLine()
    {
        // A merge writes the text output again from JSON Lines: each field gives back
        // its report line, from its name and value or from the line it carries.
        QFETCH(QString, line);
        FieldFilter filter(QString {});
        KeptLine kept;
        QVERIFY(filter.keep(line, false, &kept));
        const QString json = jsonLine(QStringLiteral("/a/b.jpg"), true, QString(), { kept });
        // Every line is Unicode (UTF-8 JSON as strict readers take it): no lone surrogate.
        QVERIFY(!holdsLoneSurrogates(json));
        QJsonParseError error;
        const QJsonArray field = QJsonDocument::fromJson(json.toUtf8(), &error)
                                     .object()
                                     .value(QStringLiteral("fields"))
                                     .toArray()
                                     .first()
                                     .toArray();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(field[0].toString(), displayText(trimSpaces(kept.name)));
        const QString again = field.size() == 4
            ? decodeLocal(QByteArray::fromBase64(field[3].toString().toLatin1()))
            : field.size() == 3 ? field[2].toString() : reportLine(field[0].toString(), field[1].toString());
        QCOMPARE(again, line);
    }

    void xlsxTextThatLooksLikeAnEscapeStaysAsItIs()
    {
        SpreadsheetApplication app;
        Worksheet& sheet = app.addWorkbook().activeSheet();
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
        sheet.setCell(2, 2, escapes);
        app.activeWorkbook().saveAs(m_out->filePath(QStringLiteral("escapes.xls")));
        const ReadWorkbook book = readWorkbook(app.activeWorkbook().savedPath());
        QVERIFY(book.ok);
        for (int c = 1; c <= 300; ++c)
            QCOMPARE(book.at(1, c), texts[c % texts.size()]);
        QCOMPARE(book.at(2, 1), QStringLiteral("a.b.."));
        const QString cut = book.at(2, 2);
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
        app.activeWorkbook().saveAs(m_out->filePath(QStringLiteral("extraction.xls")));
        QVERIFY(QFileInfo::exists(m_out->filePath(QStringLiteral("extraction.xlsx"))));
        QVERIFY(!QFileInfo::exists(m_out->filePath(QStringLiteral("extraction.xls"))));
    }

    void outputsNeverWriteThroughLinks_data()
    {
        QTest::addColumn<bool>("spreadsheet");
        QTest::addColumn<bool>("perInput");
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("plantedMidRun");
        QTest::newRow("text, one file, link planted mid-run") << false << false << "extraction.txt" << true;
        QTest::newRow("text, one file, link there before") << false << false << "extraction.txt" << false;
        QTest::newRow("text, per file") << false << true << "nolensjpg_Metadata.txt" << true;
        QTest::newRow("workbook, one file") << true << false << "extraction.xls" << true;
        QTest::newRow("workbook, per file") << true << true << "nolensjpg_Metadata.xls" << false;
    }

    void outputsNeverWriteThroughLinks()
    {
        QFETCH(bool, spreadsheet);
        QFETCH(bool, perInput);
        QFETCH(QString, output);
        QFETCH(bool, plantedMidRun);
        QTemporaryDir elsewhere;
        const QString victim = elsewhere.filePath(QStringLiteral(".bashrc"));
        {
            QFile file(victim);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("the user's own file\n");
        }
        const QString path = m_out->filePath(output);
        Fake& f = *m_fake;
        f.options.perFile = perInput;
        const auto plant = [&] {
            QFile::remove(path);
            QVERIFY(QFile::link(victim, path));
        };
        if (plantedMidRun)
            f.onFile = [&](int index) {
                if (index == 2)
                    plant();
            };
        else
            plant();
        ExtractionRun run(f, f);
        run.runExtraction(spreadsheet ? OutputForm::Rows : OutputForm::Text);
        QVERIFY(f.errors.isEmpty());
        QCOMPARE(readAll(victim), QByteArray("the user's own file\n"));
        const QFileInfo written(path);
        if (!plantedMidRun || perInput || spreadsheet) {
            // The link was replaced by the output.
            QVERIFY(!written.isSymLink());
            QVERIFY(written.isFile());
            if (spreadsheet)
                QVERIFY(readWorkbook(path).ok);
            else
                QVERIFY(readAll(path).contains("Megapixels"));
        }
    }

private:
    PrivateTemp m_temp;
    std::unique_ptr<QTemporaryDir> m_out;
    std::unique_ptr<Fake> m_fake;
};

QTEST_GUILESS_MAIN(TestRun)
#include "tst_run.moc"
