#include "engine/base/conversions.h"
#include "engine/base/errors.h"
#include "services/settingsstore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;

namespace {

class RecordingReporter : public ErrorReporter {
public:
    void reportError(const QString& text) override { reports.append(text); }
    QStringList reports;
};

} // namespace

class TestSettings : public QObject {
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
        QTest::addColumn<QString>("int16"); // number, or the failure text
        QTest::newRow("one") << "1" << 1.0 << "1";
        QTest::newRow("blanks and sign") << "  -2x" << -2.0 << "Type mismatch";
        QTest::newRow("decimal") << "2.5" << 2.5 << "2";
        QTest::newRow("half to even up") << "3.5" << 3.5 << "4";
        QTest::newRow("negative half") << "-2.5" << -2.5 << "-2";
        QTest::newRow("no digits") << "x" << 0.0 << "Type mismatch";
        QTest::newRow("empty") << "" << 0.0 << "Type mismatch";
        QTest::newRow("too large") << "40000" << 40000.0 << "Overflow";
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
        QCOMPARE(roundHalfEven(-0.5), 0.0);
    }

    void storeReachesTheDisk()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Corvane.conf"));
        SettingsStore store(file);
        QCOMPARE(store.readSetting(QStringLiteral("Text3"), QStringLiteral("/home/u/Desktop/")),
            QStringLiteral("/home/u/Desktop/"));
        store.writeSetting(QStringLiteral("Text3"), QString());
        store.writeSetting(QStringLiteral("Text2"), QStringLiteral(" Megapixels, Lens Model "));
        // The store reads its own writes at once, before the disk has them.
        QVERIFY(store.contains(QStringLiteral("Text3")));
        QCOMPARE(store.readSetting(QStringLiteral("Text2")), QStringLiteral(" Megapixels, Lens Model "));
        // Once flushed, a second store sees the values: they reached the disk.
        store.flush();
        SettingsStore other(file);
        QCOMPARE(other.readSetting(QStringLiteral("Text3"), QStringLiteral("default")), QString());
        QVERIFY(other.contains(QStringLiteral("Text3")));
        QCOMPARE(other.readSetting(QStringLiteral("Text2")), QStringLiteral(" Megapixels, Lens Model "));
    }

    void manyWritesReachTheDiskAsTheLast()
    {
        // Typing: a write per key, the file ends with the last text.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Corvane.conf"));
        QString typed;
        {
            SettingsStore store(file);
            for (int i = 0; i < 200; ++i) {
                typed += QChar(u'a' + i % 26);
                store.writeSetting(QStringLiteral("Text2"), typed);
            }
        } // going, the store writes what it holds
        QCOMPARE(SettingsStore(file).readSetting(QStringLiteral("Text2")), typed);
    }

    void handEditedValueWithCommas()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Corvane.conf"));
        QFile raw(file);
        QVERIFY(raw.open(QIODevice::WriteOnly));
        raw.write("[Corvane]\nText2=Megapixels,Image Size,Lens Model\n");
        raw.close();
        QCOMPARE(SettingsStore(file).readSetting(QStringLiteral("Text2")), QStringLiteral("Megapixels,Image Size,Lens Model"));
    }

    void damagedStoreIsWrittenAgain()
    {
        // A file that does not read as settings is not a write that failed: the values
        // are saved, and read back.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Corvane.conf"));
        QFile raw(file);
        QVERIFY(raw.open(QIODevice::WriteOnly));
        raw.write("[Corvane\nText2=\"half\n[\n\xff\xfe\x00garbage=\n");
        raw.close();
        SettingsStore store(file);
        store.writeSetting(QStringLiteral("Text3"), QStringLiteral("/data/out"));
        store.writeSetting(QStringLiteral("Check1"), QStringLiteral("1"));
        store.flush();
        QCOMPARE(SettingsStore(file).readSetting(QStringLiteral("Text3")), QStringLiteral("/data/out"));
    }

    void unwritableStoreFails()
    {
        // A folder inside a file cannot be made, whatever the rights.
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        SettingsStore store(blocker.fileName() + QStringLiteral("/Corvane.conf"));
        store.writeSetting(QStringLiteral("Check1"), QStringLiteral("1"));
        QVERIFY_THROWS_EXCEPTION(Failure, store.flush());
        // Told once: a write after it goes on.
        store.flush();
    }

    void reportText()
    {
        QCOMPARE(errorReportText(QStringLiteral("File not found"), QString::fromUtf16(location::formLoad), 106),
            QStringLiteral("File not found\r\nin Corvix2021/08/31.Form1.Form_Load at line 106\r\r"
                           "Please email screenshot of this message to ")
                + supportAddress());
        QVERIFY(supportAddress().contains(u'@'));
    }

    void procedureReportsAndGoesOn()
    {
        RecordingReporter reporter;
        Procedure proc(QString::fromUtf16(location::extractMeta), &reporter);
        QStringList done;
        proc.step(100, [&] { done << "100"; });
        proc.step(102, [&] {
            throw Failure(QStringLiteral("Overflow"));
            done << "102";
        });
        const bool held = proc.test(104, []() -> bool { throw Failure(QStringLiteral("Type mismatch")); });
        QVERIFY(held);
        proc.step(106, [&] { done << "106"; });
        proc.guard([] { throw std::runtime_error("boom"); });
        QCOMPARE(done, (QStringList { "100", "106" }));
        QCOMPARE(reporter.reports.size(), 3);
        QVERIFY(reporter.reports[0].startsWith(QStringLiteral("Overflow\r\nin Corvix2021/08/31.Form1.ExtractMeta at line 102\r\r")));
        QVERIFY(reporter.reports[1].contains(QStringLiteral("at line 104")));
        // A statement without a number of its own reports the last numbered step.
        QVERIFY(reporter.reports[2].startsWith(QStringLiteral("boom\r\n")));
        QVERIFY(reporter.reports[2].contains(QStringLiteral("at line 106")));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
