#include "engine/base/failure.h"
#include "services/settingsstore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace corvane;

class TestSettings : public QObject {
    Q_OBJECT

private slots:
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
        // Told once, by the first call after the writer's thread met the failure: the
        // flush, or the write itself when the thread was quicker than its return; a flush
        // after it goes on.
        int told = 0;
        const auto counting = [&told](const std::function<void()>& call) {
            try {
                call();
            } catch (const Failure& failure) {
                told += failure.description().startsWith(QStringLiteral("Cannot save the setting \"Check1\"")) ? 1 : 100;
            }
        };
        counting([&] { store.writeSetting(QStringLiteral("Check1"), QStringLiteral("1")); });
        counting([&] { store.flush(); });
        counting([&] { store.flush(); });
        QCOMPARE(told, 1);
    }

};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
