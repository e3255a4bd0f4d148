/*
 * Checks how FieldFilter picks "name : value" lines by a comma-separated list of field names. Each
 * call to keep decides on one line, splits it into name and value, and notes which entries have
 * been met. unmatched and notFoundReport then give what is left, so they are read after the lines
 * have gone through.
 */
#include "engine/run/fieldfilter.h"

#include <QTest>

using namespace corvane;

class TestFieldFilter : public QObject {
    Q_OBJECT

private slots:
    // In rows that expect kept to be false, name and value are only placeholders and are not
    // compared.
    void keep_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("unmatched");

        const QString size = QStringLiteral("Image Size                      : 32x24");
        using L = QStringList;
        // With the filter inactive a line is kept although no entry names it, and the entry stays
        // unmatched.
        QTest::newRow("inactive keeps all") << "Megapixels" << false << size << true
                                            << "Image Size                      " << "32x24" << L { "Megapixels" };
        // Blanks are ignored for the comparison, but the returned name keeps its padding.
        QTest::newRow("match trimmed") << "Megapixels,Image Size" << true << size << true
                                       << "Image Size                      " << "32x24" << L { "Megapixels" };
        QTest::newRow("case matters") << "image size" << true << size << false << "" << "" << L { "image size" };
        QTest::newRow("entry with space matches")
            << "Megapixels, Image Size" << true << size << true
            << "Image Size                      " << "32x24" << L { "Megapixels" };
        // Entries are compared whole, so finding "Size" must not tick off "Image Size", which
        // contains it.
        QTest::newRow("shorter entry leaves the longer one whole")
            << "Size,Image Size" << true << QStringLiteral("Size : 3") << true << "Size " << "3" << L { "Image Size" };
        // The line is split at the first ": " only, so the later one in "equivalent: 52.0 mm"
        // stays in the value.
        QTest::newRow("value with separator kept whole")
            << "" << false << QStringLiteral("Focal Length                    : 35.0 mm (35 mm equivalent: 52.0 mm)")
            << true << "Focal Length                    " << "35.0 mm (35 mm equivalent: 52.0 mm)" << L {};
        QTest::newRow("file name with separator")
            << "File Name" << true << QStringLiteral("File Name                       : a: b.jpg") << true
            << "File Name                       " << "a: b.jpg" << L {};
        // Without a separator the whole line becomes the name and the value is empty.
        QTest::newRow("no separator") << "" << false << QStringLiteral("just text") << true
                                      << "just text" << "" << L {};
        // An empty line is dropped even when the filter is inactive.
        QTest::newRow("empty line") << "" << false << QString() << false << "" << "" << L {};
        // Blank entries neither match a line nor show up as unmatched.
        QTest::newRow("empty entries match nothing") << ",, ," << true << size << false << "" << "" << L {};
        // Both entries trim to "Image Size", so a single line settles the two of them.
        QTest::newRow("a repeated entry is found by one line")
            << "Image Size,Image Size " << true << size << true
            << "Image Size                      " << "32x24" << L {};
    }

    void keep()
    {
        QFETCH(QString, filter);
        QFETCH(QString, line);
        QFETCH(bool, active);
        QFETCH(bool, kept);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QStringList, unmatched);
        FieldFilter f(filter);
        KeptLine piece;
        QCOMPARE(f.keep(line, active, &piece), kept);
        if (kept) {
            QCOMPARE(piece.name, name);
            QCOMPARE(piece.value, value);
        }
        // Matching is recorded inside keep, so this list reflects the one line passed above.
        QCOMPARE(f.unmatched(), unmatched);
    }

    void notFound_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("report");
        QTest::newRow("one missing") << "Megapixels,Image Size,Lens Model"
                                     << QStringList { "Megapixels", "Image Size" }
                                     << "\r\n\r\nFilter field(s):\r\n\r\nLens Model\r\n\r\nWas not found in file(s).";
        QTest::newRow("all found") << "Megapixels" << QStringList { "Megapixels" } << "";
        QTest::newRow("blank entries never listed") << " ,,Genre, " << QStringList {}
                                                    << "\r\n\r\nFilter field(s):\r\n\r\nGenre\r\n\r\nWas not found in file(s).";
        // Matching trims an entry, but the report shows it as typed, here with its leading blank.
        QTest::newRow("untrimmed piece") << "Genre, Id3 Size" << QStringList { "Genre" }
                                         << "\r\n\r\nFilter field(s):\r\n\r\n Id3 Size\r\n\r\nWas not found in file(s).";
        // Cutting the found name out of the filter text would leave " In 35mm Format" behind; the
        // longer entry has to be reported whole.
        QTest::newRow("a longer entry holding a found one")
            << "Focal Length,Focal Length In 35mm Format" << QStringList { "Focal Length" }
            << "\r\n\r\nFilter field(s):\r\n\r\nFocal Length In 35mm Format\r\n\r\nWas not found in file(s).";
        // One "Image Size" line settles both spellings, so nothing is left and the report is
        // empty.
        QTest::newRow("found entries typed twice or with blanks")
            << "Megapixels, Image Size,Image Size" << QStringList { "Megapixels", "Image Size" } << "";
        // The missing names follow the filter's order, one per line, with the found one between
        // them left out.
        QTest::newRow("in the order typed")
            << "Lens Model,Megapixels,Genre" << QStringList { "Megapixels" }
            << "\r\n\r\nFilter field(s):\r\n\r\nLens Model\r\nGenre\r\n\r\nWas not found in file(s).";
        QTest::newRow("no filter") << "" << QStringList {} << "";
    }

    void notFound()
    {
        QFETCH(QString, filter);
        FieldFilter f(filter);
        QFETCH(QStringList, names);
        // Each name becomes a padded line such as "Genre   : value". Only the record of matches
        // matters here, so keep gets a null pointer instead of a place for the pieces.
        for (const QString& name : names)
            f.keep(name + QStringLiteral("   : value"), true, nullptr);
        QFETCH(QString, report);
        QCOMPARE(f.notFoundReport(), report);
    }
};

QTEST_GUILESS_MAIN(TestFieldFilter)
#include "tst_fieldfilter.moc"
