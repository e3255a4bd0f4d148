// JSON Lines: every field gives back its report line.

#include "engine/run/fieldfilter.h"
#include "engine/run/jsonlines.h"
#include "engine/base/localtext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace corvane;

class TestJsonLines : public QObject {
    Q_OBJECT

private slots:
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
};

QTEST_GUILESS_MAIN(TestJsonLines)
#include "tst_jsonlines.moc"
