/*
 * Table-driven checks of how FieldFilter picks report lines by field name and tracks which names
 * are still unmatched. One test passes a single line through keep() and compares the split name
 * and value, then the filter text left over. The other passes several names through one filter and
 * compares the text notFoundReport() builds from whatever was not cut out. Both depend on matched
 * names being removed from the filter text as lines are kept.
 */
#include "engine/reportfilter.h"

#include <QTest>

using namespace corvane;

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first to fill its rows.
class TestReportFilter : public QObject {
    Q_OBJECT

private slots:
    void keep_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("remaining");

        const QString size = QStringLiteral("Image Size                      : 32x24");
        QTest::newRow("inactive keeps all") << "Megapixels" << false << size << true
                                            << "Image Size                      " << "32x24" << "Megapixels";
        // The padded name matches once trimmed, yet piece.name keeps its padding. Only the entry's
        // text is cut, so its comma stays.
        QTest::newRow("match trimmed") << "Megapixels,Image Size" << true << size << true
                                       << "Image Size                      " << "32x24" << "Megapixels,";
        QTest::newRow("case matters") << "image size" << true << size << false << "" << "" << "image size";
        // The cut takes the entry's leading space too; cutting the trimmed name would leave
        // "Megapixels, ".
        QTest::newRow("entry with space is cut as typed")
            << "Megapixels, Image Size" << true << size << true
            << "Image Size                      " << "32x24" << "Megapixels,";
        // The cut hits every occurrence of the text: removing "Size" from "Size,Image Size" leaves
        // ",Image ".
        QTest::newRow("shorter entry cut from the other")
            << "Size,Image Size" << true << QStringLiteral("Size : 3") << true << "Size " << "3" << ",Image ";
        // The value ends at the second separator, so "b" is dropped.
        QTest::newRow("value with separator") << "" << false
                                              << QStringLiteral("Comment                         : a: b")
                                              << true << "Comment                         " << "a" << "";
        QTest::newRow("no separator") << "" << false << QStringLiteral("just text") << true
                                      << "just text" << "" << "";
        // An empty line is rejected even while filtering is inactive.
        QTest::newRow("empty line") << "" << false << QString() << false << "" << "" << "";
        QTest::newRow("empty entries match nothing") << ",, ," << true << size << false << "" << "" << ",, ,";
        QTest::newRow("first entry wins, later kept in text")
            << "Image Size,Image Size " << true << size << true
            << "Image Size                      " << "32x24" << ", ";
    }

    void keep()
    {
        QFETCH(QString, filter);
        QFETCH(QString, line);
        QFETCH(bool, active);
        QFETCH(bool, kept);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QString, remaining);
        FieldFilter f(filter);
        KeptLine piece;
        QCOMPARE(f.keep(line, active, &piece), kept);
        // A rejected line has no expected piece; its blank columns are only fillers.
        if (kept) {
            QCOMPARE(piece.name, name);
            QCOMPARE(piece.value, value);
        }
        // Checked for rejected lines too, since a miss must leave the filter text untouched.
        QCOMPARE(f.remaining(), remaining);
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
        QTest::newRow("untrimmed piece") << "Genre, Id3 Size" << QStringList { "Genre" }
                                         << "\r\n\r\nFilter field(s):\r\n\r\n Id3 Size\r\n\r\nWas not found in file(s).";
        // Cutting "Size" also shortens the second entry, so the report lists "Image " with its
        // trailing space.
        QTest::newRow("remainder of a longer entry")
            << "Size,Image Size" << QStringList { "Size" }
            << "\r\n\r\nFilter field(s):\r\n\r\nImage \r\n\r\nWas not found in file(s).";
        QTest::newRow("no filter") << "" << QStringList {} << "";
    }

    void notFound()
    {
        QFETCH(QString, filter);
        FieldFilter f(filter);
        QFETCH(QStringList, names);
        // One filter serves all names, so cuts accumulate; a null piece is accepted when only the
        // matching matters.
        for (const QString& name : names)
            f.keep(name + QStringLiteral("   : value"), true, nullptr);
        QFETCH(QString, report);
        QCOMPARE(f.notFoundReport(), report);
    }
};

QTEST_GUILESS_MAIN(TestReportFilter)
#include "tst_reportfilter.moc"
