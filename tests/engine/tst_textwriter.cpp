// The text output: one for all files and one per file.

#include "support/runfixture.h"
#include "engine/run/extractionrun.h"

using namespace corvane;

// Runs whole extractions through the fixture's Fake, which supplies the options and also records
// messages, errors and progress. Qt Test calls init() before and cleanup() after each test
// function, so no test sees another's output.
class TestTextWriter : public RunTest {
    Q_OBJECT

private slots:
    void init() { setUpRun(); }
    void cleanup() { checkNothingLeft(); }

    void textOneFileForAll()
    {
        Fake& f = *m_fake;
        // The blank before Bogus is kept and shows up again in the expected message.
        f.options.filter = QStringLiteral("Megapixels,Image Size,Lens Model, Bogus");
        // Output of an earlier run must be replaced, not appended to: the comparison below covers
        // the whole file.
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
        // Two files make steps of 50, and the bar goes back to 0 at the end.
        QCOMPARE(f.values, (QList<int> { 50, 100, 0 }));
        QCOMPARE(f.texts, (QStringList { "Processing: lens.jpg", "Processing: nolens.jpg", "Progress Bar" }));
        QCOMPARE(run.failures(), 0);
    }

    void textPerFile()
    {
        Fake& f = *m_fake;
        f.options.perFile = true;
        // A file that does not exist must neither stop the run nor leave its text in the other
        // files' outputs.
        f.options.entries << QStringLiteral("/nonexistent/missing.png");
        ExtractionRun run(f, f);
        run.runExtraction(OutputForm::Text);
        QCOMPARE(readAll(m_out->filePath(QStringLiteral("lensjpg_Metadata.txt"))), kLensLines);
        QCOMPARE(readAll(m_out->filePath(QStringLiteral("nolensjpg_Metadata.txt"))), kNoLensLines);
        QCOMPARE(readAll(m_out->filePath(QStringLiteral("missingpng_Metadata.txt"))), QByteArray());
        QVERIFY(!QFileInfo::exists(m_out->filePath(QStringLiteral("extraction.txt"))));
    }
};

QTEST_GUILESS_MAIN(TestTextWriter)
#include "tst_textwriter.moc"
