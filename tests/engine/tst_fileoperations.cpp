// File operations that never fail a run and never replace what is there.

#include "engine/base/fileoperations.h"
#include "engine/base/outputfile.h"
#include <QTemporaryDir>
#include <QFile>
#include <QTest>

using namespace corvane;

// Slots run on files in a temporary folder of their own, so nothing outside it is touched and the
// folder goes when the slot ends.
class TestFileOperations : public QObject {
    Q_OBJECT

private slots:
    void removeFileNeverFails()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ro.txt"));
        writeTextFile(QStringLiteral("x"), path);
        // Only the owner's read bit stays, so the removal meets a file that cannot be written.
        QFile::setPermissions(path, QFileDevice::ReadOwner);
        removeFile(path);
        QVERIFY(!QFile::exists(path));
        // A missing path and an empty one must return normally: an exception leaving the slot
        // would fail the test.
        removeFile(dir.filePath(QStringLiteral("missing")));
        removeFile(QString());
        // A folder counts as existing too.
        QVERIFY(fileExists(dir.path()));
        QVERIFY(!fileExists(dir.filePath(QStringLiteral("missing"))));
    }

    void writeBytesIfMissingKeepsExisting()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tool"));
        writeBytesIfMissing("first", path);
        writeBytesIfMissing("second", path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("first"));
    }
};

QTEST_GUILESS_MAIN(TestFileOperations)
#include "tst_fileoperations.moc"
