// The run: its steps and messages, progress, output names and folders, and what it
// never does (write through a link, leave files in TEMP), told through the text form.

#include "support/runfixture.h"
#include "engine/run/extractionrun.h"
#include "engine/run/outputnames.h"
#include "engine/base/localtext.h"
#include "support/workbookreader.h"

using namespace corvane;

// Each test fills the options of one Fake, hands it twice to an ExtractionRun, starts the run and
// then looks at two things: what the Fake recorded (messages, errors, progress values and texts)
// and what lies in the output folder m_out. Both come from RunTest and are set up anew by init().
class TestRun : public RunTest {
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around every test function and every data row, so a row
    // starts with fresh options, and its leftovers are looked for even when one of its checks
    // failed.
    void init() { setUpRun(); }
    void cleanup() { checkNothingLeft(); }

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
        // The value holds a colon and a space itself, so a line cut at its last separator would
        // lose "a" here.
        QVERIFY(out.contains("Comment                         : a: b\r\n"));
        QVERIFY(!out.contains("-----"));
        QCOMPARE(f.messages, QStringList { QStringLiteral("Done.") });
    }

    // Two refused runs on one object: the first has no entries, the second no filter. A refusal
    // only gives its message; it creates no output, and it must not leave the run marked as
    // running, or the second call would be ignored as a nested one.
    void preconditions()
    {
        Fake& f = *m_fake;
        f.options.entries.clear();
        ExtractionRun run(f, f);
        run.runExtraction(OutputForm::Text);
        // An entry is put back so that the second refusal can come only from the empty filter.
        f.options.entries = { testData(QStringLiteral("lens.jpg")) };
        f.options.filter.clear();
        run.runExtraction(OutputForm::Rows);
        QCOMPARE(f.messages, (QStringList { "No files added.", "No filters added." }));
        QVERIFY(QDir(m_out->path()).isEmpty());
        QVERIFY(!run.isRunning());
    }

    // Progress counts entries, not different files: lens.jpg is there twice and still counts
    // twice. With four entries the values are 1/4, 2/4, 3/4 and 4/4 as percentages, then 0 when
    // the bar is put back to rest.
    void progressAndReentry()
    {
        Fake& f = *m_fake;
        f.options.entries = { testData("lens.jpg"), testData("nolens.jpg"), testData("lens.jpg"), QStringLiteral("plain") };
        ExtractionRun run(f, f);
        int nested = 0;
        // The callback runs inside runExtraction(), so the call in it really is a nested one. A
        // nested run that was carried out would call back again and push the count above 4.
        f.onFile = [&](int) {
            run.runExtraction(OutputForm::Text); // ignored: a run is in progress
            ++nested;
        };
        run.runExtraction(OutputForm::Text);
        QCOMPARE(nested, 4);
        QCOMPARE(f.values, (QList<int> { 25, 50, 75, 100, 0 }));
        QCOMPARE(f.texts.at(3), QStringLiteral("Processing: plain"));
        QCOMPARE(f.texts.last(), QStringLiteral("Progress Bar"));
        // One message for the outer run; the four ignored calls neither report nor finish
        // anything.
        QCOMPARE(f.messages.size(), 1);
    }

    void progressIsTheIntegerPartOfTheShare()
    {
        Fake& f = *m_fake;
        f.options.filterTicked = false;
        f.options.entries.clear();
        // One hundred entries that cannot be opened make each step exactly one percent, without
        // waiting for real files to be read.
        for (int i = 1; i <= 100; ++i)
            f.options.entries << QStringLiteral("/nonexistent/%1.jpg").arg(i);
        ExtractionRun run(f, f);
        run.runExtraction(OutputForm::Text);
        // 29 / 100 x 100 is 28.999... in floating point.
        QCOMPARE(f.values.size(), 101);
        // Value i - 1 must be exactly i. A floating-point share cut to a whole number would give
        // 28 for entry 29; whole-number arithmetic gives 29 * 100 / 100 = 29. The value after the
        // hundredth is the reset.
        for (int i = 1; i <= 100; ++i)
            QCOMPARE(f.values[i - 1], i);
        QCOMPARE(run.unreadFiles().size(), 100);
        // The closing message names the first 20 unread files and only counts the others, 100 - 20
        // = 80, so a long list cannot make it endless. unreadFiles() still holds all 100.
        QVERIFY(f.messages.value(0).endsWith(QStringLiteral("/nonexistent/20.jpg (No such file or directory)\r\nand 80 more")));
    }

    void missingToolIsReportedOnce()
    {
        qputenv("CORVANE_EXIFTOOL", "/nonexistent/exiftool");
        Fake& f = *m_fake;
        f.options.perFile = true;
        ExtractionRun run(f, f);
        run.runExtraction(OutputForm::Text);
        // Unset before the checks: a failed QCOMPARE or QVERIFY leaves the function at once, and
        // the variable would then stay set for the tests that follow.
        qunsetenv("CORVANE_EXIFTOOL");
        QCOMPARE(f.errors.size(), 1);
        QVERIFY(f.errors[0].startsWith(QStringLiteral("ExifTool was not found")));
        // The place named in the report is part of the expected text, so rewording it breaks this
        // check.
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
        // An output that cannot be saved ends the run at its first failed write, without
        // "Done.": its failure is the run's one report.
        QTest::newRow("per file") << true << 1 << false;
        QTest::newRow("one for all") << false << 1 << false;
    }

    void unwritableOutputIsReported()
    {
        QFETCH(bool, perInput);
        QFETCH(int, errors);
        QFETCH(bool, done);
        Fake& f = *m_fake;
        f.options.perFile = perInput;
        // A plain file in the place of a folder makes the save fail for root as well, whereas a
        // folder without write permission would not stop root.
        QFile blocker(m_out->filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        f.options.folder = blocker.fileName() + QStringLiteral("/sub"); // a folder inside a file cannot exist
        ExtractionRun run(f, f);
        run.runExtraction(OutputForm::Text);
        // The count is checked first, since the next line reads the first error and would go past
        // the end of an empty list.
        QCOMPARE(f.errors.size(), errors);
        QVERIFY(f.errors[0].contains(QStringLiteral("at line 142")));
        QCOMPARE(f.messages.size(), done ? 1 : 0);
        QCOMPARE(run.outcome(), done ? RunOutcome::Completed : RunOutcome::Stopped);
    }

    // The dot before the extension is dropped and the extension joins the stem, so a.jpg and a.png
    // in one folder get different outputs. Only the last dot of the file name counts: a.b.png
    // becomes a.bpng, and a dot in a folder name is left alone.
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
        // The resolver remembers which input holds which name. /a takes the plain name and /b gets
        // (2); /a asks again and gets its own name back without using up a number, so /c gets (3)
        // and not (4).
        OutputNames names;
        const QString first = names.resolve(QStringLiteral("/out/IMG_0001JPG_Metadata.txt"), QStringLiteral("/a/IMG_0001.JPG"));
        QCOMPARE(names.resolve(QStringLiteral("/out/IMG_0001JPG_Metadata.txt"), QStringLiteral("/b/IMG_0001.JPG")),
            QStringLiteral("/out/IMG_0001JPG_Metadata (2).txt"));
        QCOMPARE(names.resolve(QStringLiteral("/out/IMG_0001JPG_Metadata.txt"), QStringLiteral("/a/IMG_0001.JPG")), first);
        QCOMPARE(names.resolve(QStringLiteral("/out/IMG_0001JPG_Metadata.txt"), QStringLiteral("/c/IMG_0001.JPG")),
            QStringLiteral("/out/IMG_0001JPG_Metadata (3).txt"));
    }

    // The name adds 12 bytes of "jpg_Metadata" and 4 of extension to the stem. A stem of 239 gives
    // 239 + 12 + 4 = 255, which just fits, but one more byte for ".xlsx" makes 256, so that form
    // has to shorten it. The later rows put the cut where it could fall inside a character of two
    // or four bytes, or near a byte that must survive decoding and encoding.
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
            // The growth goes to the resolver as well as to perFileOutputPath(), because a number
            // such as " (2)" lengthens a name that has already been fitted.
            OutputNames names(growth);
            QSet<QString> seen;
            for (const QString& input : { stem + QStringLiteral(".jpg"), stem + QStringLiteral("2.jpg"), stem + QStringLiteral(".jpg") }) {
                for (const QString& folder : { QStringLiteral("/a/"), QStringLiteral("/b/") }) {
                    const QString path = names.resolve(
                        perFileOutputPath(QStringLiteral("/out/"), folder + input, extension, growth), folder + input);
                    // Skips the five characters of "/out/", since the limit holds for the name and
                    // not for the path.
                    const QString name = path.mid(5);
                    QVERIFY2(encodeLocal(name).size() + growth <= 255, qPrintable(name));
                    QCOMPARE(decodeLocal(encodeLocal(name)), name); // no character cut in two
                    // Whatever is cut must come off the stem: the "_Metadata" ending or the
                    // closing bracket of the number stays whole in front of the extension.
                    QVERIFY(name.endsWith(QStringLiteral("_Metadata") + extension) || name.endsWith(u')' + extension));
                    seen.insert(path);
                }
            }
            // Six calls, four paths: two different names in two folders. The third input repeats
            // the first and must get the path it had before.
            QCOMPARE(seen.size(), 4);
            // A name that fits is not to be shortened. The 230-byte stem gives 246 bytes and has
            // to appear unchanged.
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
        // The exact list also shows that the repeated entry made no third file. The numbered name
        // sorts first because a space comes before a dot.
        QCOMPARE(QDir(m_out->path()).entryList(QDir::Files),
            (QStringList { "IMG_0001JPG_Metadata (2)" + ext, "IMG_0001JPG_Metadata" + ext }));
        if (!spreadsheet) {
            // The contents show which input owns which name: the plain one still holds the first
            // picture's lines after being written twice, and the numbered one holds the second's.
            QCOMPARE(readAll(m_out->filePath(QStringLiteral("IMG_0001JPG_Metadata.txt"))), kLensLines);
            QCOMPARE(readAll(m_out->filePath(QStringLiteral("IMG_0001JPG_Metadata (2).txt"))), kNoLensLines);
        } else {
            QCOMPARE(readWorkbook(m_out->filePath(QStringLiteral("IMG_0001JPG_Metadata (2).xls"))).at(1, 2), QStringLiteral("32x24"));
        }
    }

    // The first folder ends in a slash and lacks two levels; the second has no slash and lacks
    // one. Both have to be created, and the separator added where it is absent, for text and
    // workbook alike.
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

    void slowFileIsStoppedAndTheRunGoesOn()
    {
        Fake& f = *m_fake;
        f.options.timeLimitSeconds = 1;
        f.options.filterTicked = false;
        f.options.perFile = true;
        f.options.entries = { QStringLiteral("/data/first.jpg"), QStringLiteral("/data/stuck.jpg"), QStringLiteral("/data/last.jpg") };
        // The variable is inherited by the fake tool's process and holds a piece of the path to
        // hang on, so it has to be set before the run starts the tool.
        qputenv("FAKE_TOOL_HANG", "stuck");
        ExtractionRun run(f, f);
        run.setExifTool(QStringLiteral(FAKE_TOOL));
        run.runExtraction(OutputForm::Text);
        qunsetenv("FAKE_TOOL_HANG");
        QCOMPARE(f.errors.size(), 1);
        QVERIFY(f.errors[0].startsWith(QStringLiteral("ExifTool took longer than 1 s to read /data/stuck.jpg and was stopped\r\n")));
        QVERIFY(f.errors[0].contains(QStringLiteral("at line 136")));
        // The stopped file still gets its own output, an empty one, and the file after it is read
        // as usual.
        QCOMPARE(readAll(m_out->filePath(QStringLiteral("stuckjpg_Metadata.txt"))), QByteArray());
        QCOMPARE(readAll(m_out->filePath(QStringLiteral("lastjpg_Metadata.txt"))), QByteArray("File                            : /data/last.jpg\r\n"));
        // The file is named again at the end: "Done." alone would say every file was read.
        QCOMPARE(f.messages, QStringList { QStringLiteral("Done.\r\n\r\nThese file(s) could not be read:\r\n"
                                                          "/data/stuck.jpg (ExifTool took longer than 1 s to read it and was stopped)") });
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
        // Whatever is at the path is removed first, because QFile::link() does not replace an
        // existing name.
        const auto plant = [&] {
            QFile::remove(path);
            QVERIFY(QFile::link(victim, path));
        };
        // A link planted during the run catches code that looks at the path once, at the start,
        // and then trusts what it found.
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
        // One row is left out: text into one file with the link planted mid-run. There the test
        // asks only that the linked file is untouched, not what stands at the output path
        // afterwards.
        if (!plantedMidRun || perInput || spreadsheet) {
            // The link was replaced by the output.
            QVERIFY(!written.isSymLink());
            // isFile() follows links and would also be true for a link to a file, so it means
            // something only together with the check before it.
            QVERIFY(written.isFile());
            if (spreadsheet)
                QVERIFY(readWorkbook(path).ok);
            else
                QVERIFY(readAll(path).contains("Megapixels"));
        }
    }
};

// Gives the tests a core application with an event loop but no window system, so they run without
// a display.
QTEST_GUILESS_MAIN(TestRun)
#include "tst_run.moc"
