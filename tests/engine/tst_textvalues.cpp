/*
 * Checks the text conversions and the date rewriting by running tables of inputs through them.
 * Each function ending in _data fills a table, and Qt Test calls its namesake once per row, where
 * QFETCH reads the columns back by name and type. Refused input shows in two ways: toTruthValue
 * and toInt16 throw Failure, while isoDateTime returns an empty text.
 */
#include "engine/base/textvalues.h"
#include "engine/base/failure.h"

#include <QTest>

using namespace corvane;

class TestConversions : public QObject {
    Q_OBJECT

private slots:
    void truthValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("value");
        QTest::newRow("True") << "True" << true << true;
        QTest::newRow("false any case") << "fALSE" << true << false;
        QTest::newRow("zero") << "0" << true << false;
        QTest::newRow("non-zero") << "-1" << true << true;
        QTest::newRow("fraction") << "0.5" << true << true;
        QTest::newRow("word") << "yes" << false << false;
        QTest::newRow("empty") << "" << false << false;
    }

    void truthValue()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        // The value column of a refused row is never compared, because the function returns before
        // fetching it.
        if (!ok) {
            QVERIFY_THROWS_EXCEPTION(Failure, toTruthValue(text));
            return;
        }
        QFETCH(bool, value);
        QCOMPARE(toTruthValue(text), value);
    }

    void numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("numeric");
        // One text column serves both outcomes, so numbers() tells them apart by whether the text
        // parses as an integer.
        QTest::addColumn<QString>("int16"); // number, or the failure text
        QTest::newRow("one") << "1" << 1.0 << "1";
        // The two conversions differ here: numericValue skips the blanks and stops at the x,
        // giving -2, while toInt16 refuses the whole text.
        QTest::newRow("blanks and sign") << "  -2x" << -2.0 << "Type mismatch";
        QTest::newRow("decimal") << "2.5" << 2.5 << "2";
        QTest::newRow("half to even up") << "3.5" << 3.5 << "4";
        QTest::newRow("negative half") << "-2.5" << -2.5 << "-2";
        QTest::newRow("no digits") << "x" << 0.0 << "Type mismatch";
        QTest::newRow("empty") << "" << 0.0 << "Type mismatch";
        QTest::newRow("too large") << "40000" << 40000.0 << "Overflow";
        // Above 32767 as it stands, yet within range once rounded, so the range must be judged on
        // the rounded value.
        QTest::newRow("limit") << "32767.4" << 32767.4 << "32767";
    }

    void numbers()
    {
        QFETCH(QString, text);
        QFETCH(QString, int16);
        QFETCH(double, numeric);
        QCOMPARE(numericValue(text), numeric);
        bool isNumber = false;
        const int expected = int16.toInt(&isNumber);
        if (isNumber) {
            QCOMPARE(int(toInt16(text)), expected);
        } else {
            // QFAIL returns from the function, so a conversion that wrongly succeeds ends the test
            // before the handler is needed.
            try {
                toInt16(text);
                QFAIL("no failure");
            } catch (const Failure& failure) {
                QCOMPARE(failure.description(), int16);
            }
        }
    }

    void roundHalfEvenRule()
    {
        QCOMPARE(roundHalfEven(0.5), 0.0);
        QCOMPARE(roundHalfEven(1.5), 2.0);
        QCOMPARE(roundHalfEven(2.5), 2.0);
        QCOMPARE(roundHalfEven(2.51), 3.0);
        // Rounding may yield a negative zero here, which compares equal to 0.0.
        QCOMPARE(roundHalfEven(-0.5), 0.0);
    }

    void isoDates_data()
    {
        QTest::addColumn<QString>("exiftool");
        QTest::addColumn<QString>("iso");
        QTest::newRow("date and time") << "2024:05:18 10:42:07" << "2024-05-18T10:42:07";
        QTest::newRow("zone") << "2024:05:18 10:42:07+02:00" << "2024-05-18T10:42:07+02:00";
        QTest::newRow("UTC") << "2024:05:18 10:42:07Z" << "2024-05-18T10:42:07Z";
        QTest::newRow("fraction and zone") << "2024:05:18 10:42:07.123-05:30" << "2024-05-18T10:42:07.123-05:30";
        QTest::newRow("no seconds") << "2024:05:18 10:42" << "2024-05-18T10:42";
        // A leap day of 2024 passes while the same day of 2023 is refused below, so the calendar
        // is consulted and not just the ranges of month and day.
        QTest::newRow("date alone") << "2024:02:29" << "2024-02-29";
        QTest::newRow("zeros") << "0000:00:00 00:00:00" << "";
        QTest::newRow("no such day") << "2023:02:29 10:00:00" << "";
        QTest::newRow("month 13") << "2024:13:01" << "";
        QTest::newRow("hour 24") << "2024:05:18 24:00:00" << "";
        QTest::newRow("zone hour 24") << "2024:05:18 10:42:07+24:00" << "";
        QTest::newRow("zone on a date alone") << "2024:05:18+02:00" << "";
        QTest::newRow("dashes already") << "2024-05-18 10:42:07" << "";
        QTest::newRow("trailing text") << "2024:05:18 10:42:07 DST" << "";
        // The year starts with an Arabic-Indic two, a digit to Unicode but not to ASCII, and must
        // not count as one.
        QTest::newRow("other digits") << "\u0662024:05:18" << "";
        QTest::newRow("year alone") << "2024" << "";
    }

    void isoDates()
    {
        QFETCH(QString, exiftool);
        QFETCH(QString, iso);
        QCOMPARE(isoDateTime(exiftool), iso);
    }
};

QTEST_GUILESS_MAIN(TestConversions)
#include "tst_textvalues.moc"
