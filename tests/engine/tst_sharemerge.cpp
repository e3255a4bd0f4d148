#include "engine/base/failure.h"
#include "engine/run/jsonlines.h"
#include "engine/run/share.h"
#include "engine/run/sharemerge.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace corvane;

// The merge reads each share as it was checked: through the descriptor the check opened,
// and summed up again as it is merged.
class TestShareMerge : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    const QStringList m_entries { QStringLiteral("/pics/a.jpg"), QStringLiteral("/pics/b.jpg") };

    // The one share of the list whose files hold `comment`, as a share's writer writes it.
    QByteArray share(const QString& comment) const
    {
        ShareHeader header;
        header.share = { 1, 1 };
        header.files = int(m_entries.size());
        header.bounds = shareBounds(header.files, header.share);
        header.list = listDigest(m_entries, 0, header.files);
        header.paths = header.list;
        QByteArray bytes = shareHeaderLine(header).toUtf8() + '\n';
        for (const QString& entry : m_entries) {
            const QString name = QStringLiteral("Comment");
            const KeptLine line { reportLine(name, comment), name, comment };
            bytes += jsonLine(entry, true, {}, { line }).toUtf8() + '\n';
        }
        return bytes + digestLine(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()).toUtf8() + '\n';
    }

    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return file.fileName();
    }

    // The comments of the merged entries, or the failure that ended the merge.
    static QStringList mergedComments(ShareMerge& merge)
    {
        QStringList comments;
        for (int i = 1; i <= merge.fileCount(); ++i) {
            const FileReport report = merge.take(i, merge.pathAt(i), nullptr, merge.fileCount());
            if (!report.toolFailure.isEmpty())
                return { report.toolFailure };
            comments.append(report.lines.value(1).section(QStringLiteral(": "), 1));
        }
        return comments;
    }

private slots:
    void aShareReplacedAfterItsCheckIsNotRead()
    {
        // A re-run or a copy lands at the share's path once it was checked: the merge goes
        // on with what it checked.
        const QString path = write(QStringLiteral("share.jsonl"), share(QStringLiteral("checked")));
        ShareMerge merge({ path });
        const QString other = write(QStringLiteral("other.jsonl"), share(QStringLiteral("swapped")));
        QCOMPARE(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
        QCOMPARE(mergedComments(merge), (QStringList { QStringLiteral("checked"), QStringLiteral("checked") }));
    }

    void aShareChangedInPlaceAfterItsCheckEndsTheMerge()
    {
        // Written into the same file: the bytes merged no longer give the checked digest,
        // and the merge ends before the share's last entry is written.
        const QString path = write(QStringLiteral("share.jsonl"), share(QStringLiteral("checked")));
        ShareMerge merge({ path });
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QByteArray bytes = file.readAll();
        QVERIFY(file.seek(bytes.lastIndexOf("checked")));
        QCOMPARE(file.write("swapped"), 7);
        file.close();
        const QStringList merged = mergedComments(merge);
        QCOMPARE(merged.size(), 1);
        QVERIFY2(merged[0].endsWith(QStringLiteral("share.jsonl was changed while it was merged.")), qPrintable(merged[0]));
    }

    void theMergeTakesTheLongestLineAShareMayHold()
    {
        // A value of 9 MiB, as a PNG comment holds it: far past a line's buffer, within
        // what a share may hold.
        const QString comment(9 << 20, u'x');
        const QString path = write(QStringLiteral("long.jsonl"), share(comment));
        ShareMerge merge({ path });
        QCOMPARE(mergedComments(merge), (QStringList { comment, comment }));
    }
};

QTEST_GUILESS_MAIN(TestShareMerge)
#include "tst_sharemerge.moc"
