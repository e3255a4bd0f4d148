// Text from bytes and back: every byte kept, shown as valid Unicode.

#include "engine/base/localtext.h"
#include <QTest>

using namespace corvane;

class TestLocalText : public QObject {
    Q_OBJECT

private slots:
    void textCrossesEveryBoundaryWhole_data()
    {
        // Bytes as a name or a report has them; the text a cell or a JSON string shows; the
        // same on a terminal.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("onTerminal");
        QTest::newRow("ASCII") << QByteArray("IMG_0001.JPG") << QStringLiteral("IMG_0001.JPG") << QStringLiteral("IMG_0001.JPG");
        // Low halves DCF7, DCC1, DCC4, DCBE and DC80 lie where escaped bytes do.
        QTest::newRow("pairs whose low half looks like a byte")
            << QByteArray("\xf0\x9f\x93\xb7\xf0\x9f\x93\x81\xf0\x9f\x93\x84\xf0\x9f\x92\xbe\xf0\xa0\x82\x80")
            << QStringLiteral("\U0001F4F7\U0001F4C1\U0001F4C4\U0001F4BE\U00020080")
            << QStringLiteral("\U0001F4F7\U0001F4C1\U0001F4C4\U0001F4BE\U00020080");
        QTest::newRow("every plane") << QByteArray("A \xc3\xa9 \xe4\xb8\xad \xef\xbf\xbe \xf4\x8f\xbf\xbd")
                                     << QStringLiteral("A \u00e9 \u4e2d \ufffe \U0010FFFD")
                                     << QStringLiteral("A \u00e9 \u4e2d \ufffe \U0010FFFD");
        QTest::newRow("bytes that are not UTF-8") << QByteArray("\xe9t\xe9 \xff \xed\xa0\x80 \xc0\xaf")
                                                  << QStringLiteral("\u00e9t\u00e9 \u00ff \u00ed\u00a0\u0080 \u00c0\u00af")
                                                  << QStringLiteral("\u00e9t\u00e9 \u00ff \u00ed\u00a0\\x80 \u00c0\u00af");
        QTest::newRow("a byte beside a pair") << QByteArray("\xe9\xf0\x9f\x93\xb7\xe9") << QStringLiteral("\u00e9\U0001F4F7\u00e9")
                                              << QStringLiteral("\u00e9\U0001F4F7\u00e9");
        QTest::newRow("controls") << QByteArray("a\r\nb\x1b[31m\x7f\xc2\x85\\")
                                  << QStringLiteral("a\r\nb\u001b[31m\u007f\u0085\\")
                                  << QStringLiteral("a\\x0d\\x0ab\\x1b[31m\\x7f\\x85\\\\");
    }

    void textCrossesEveryBoundaryWhole()
    {
        // The one pair of functions that turns bytes into text and back, and the text
        // each place that shows it gets: valid Unicode, never a lone surrogate.
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QFETCH(QString, onTerminal);
        const QString text = decodeLocal(bytes);
        QCOMPARE(encodeLocal(text), bytes);
        QCOMPARE(displayText(text), shown);
        QVERIFY(!holdsLoneSurrogates(displayText(text)));
        QCOMPARE(holdsByteEscapes(text), QString::fromUtf8(bytes).toUtf8() != bytes);
        QCOMPARE(escapedForTerminal(text), onTerminal);
        // Text from elsewhere (JSON's "\udc80") may hold a lone surrogate of either half.
        QCOMPARE(displayText(QString(QChar(0xD83D)) + QChar(0xDC80) + QChar(0xDD00)), QString(QChar(0xD83D)) + QChar(0xDC80) + QChar(0xFFFD));
    }

    void localTextKeepsEveryByte()
    {
        const QByteArray bytes("Caf\xc3\xa9 \xe9t\xe9 \xff\xfe \xf0\x9f\x93\xb7 \xed\xa0\x80 \xc0\xaf end");
        const QString text = decodeLocal(bytes);
        QCOMPARE(encodeLocal(text), bytes);
        QVERIFY(text.startsWith(QStringLiteral("Café ")));
        QCOMPARE(displayText(decodeLocal("\xe9t\xe9")), QStringLiteral("été"));
        // A long text, mostly one byte a character, then a pair and escaped bytes.
        const QString longText = QString(50000, u'a') + QStringLiteral("\U0001F4F7") + QString(50000, QChar(0xDCE9));
        const QByteArray longBytes = encodeLocal(longText);
        QCOMPARE(longBytes.size(), 100004);
        QCOMPARE(decodeLocal(longBytes), longText);
    }
};

QTEST_GUILESS_MAIN(TestLocalText)
#include "tst_localtext.moc"
