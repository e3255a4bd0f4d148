// CSV cells as a spreadsheet program reads them.

#include "engine/workbook/csvfile.h"

#include <QTest>

using namespace corvane;

// Passes single cells to csvCellText and compares the text it returns. A cell starting with =, @,
// +, -, a tab, a carriage return or an apostrophe gets an apostrophe in front, unless the whole
// cell is a signed number.
class TestCsvWriter : public QObject {
    Q_OBJECT

private slots:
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
        // An apostrophe already there is guarded again, so this cell stays distinct from a plain
        // "=1+2", which is written as "'=1+2".
        QTest::newRow("guarded already") << "'=1+2" << "''=1+2";
        QTest::newRow("quote") << "'quoted'" << "''quoted'";
        // The leading minus alone does not decide: "-0.3" is a number and stays unchanged, while
        // "-2+3" above is guarded.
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
};

QTEST_GUILESS_MAIN(TestCsvWriter)
#include "tst_csvwriter.moc"
