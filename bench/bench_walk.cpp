// Times "Add All File(s) In Folder" (the walk, the listing pass and adding to the list)
// on generated trees, side by side with `find` on the same tree:
//   - a chain of folders DEPTH levels deep, one file in each (default 1,500);
//   - FILES files, FILES_PER_FOLDER to a folder (default 100,000 in 1,000-odd folders
//     nested up to ten deep, about 3,000 folders in all).
//   bench_walk [DEPTH] [FILES] [FILES_PER_FOLDER]
#include "filelist/filelistview.h"
#include "engine/files/fileadding.h"
#include "engine/files/folderwalk.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace corvane;

namespace {

double findSeconds(const QString& root)
{
    QElapsedTimer clock;
    clock.start();
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    find.start(QStringLiteral("find"), { root, QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("-iname"),
                                           QStringLiteral("*.jpg") });
    find.waitForFinished(-1);
    return clock.elapsed() / 1000.0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Walks the tree as the window does, five rounds side by side with find, and reports the
// medians.
bool timeWalk(const char* name, const QString& root, int expected)
{
    std::vector<double> walks, passes, adds, totals, finds;
    int entries = 0;
    qsizetype folders = 0;
    for (int round = 0; round < 5; ++round) {
        FileListView list;
        QElapsedTimer clock;
        clock.start();
        QStringList set { root + u'/' };
        FolderListings listings;
        collectSubfolders(set, true, nullptr, {}, &listings);
        const qint64 walked = clock.nsecsElapsed();
        const QStringList paths = fileAddingPass(set, QStringLiteral("*.jpg"), &listings);
        const qint64 passed = clock.nsecsElapsed();
        list.addEntries(paths);
        const qint64 added = clock.nsecsElapsed();
        walks.push_back(walked / 1e9);
        passes.push_back((passed - walked) / 1e9);
        adds.push_back((added - passed) / 1e9);
        totals.push_back(added / 1e9);
        finds.push_back(findSeconds(root));
        entries = list.count();
        folders = set.size();
    }
    const double total = median(totals);
    const double find = median(finds);
    std::printf("%s: folders %lld, entries %d (medians of 5 rounds)\n", name, static_cast<long long>(folders), entries);
    std::printf("  walk %.3f s, listing pass %.3f s, adding to the list %.3f s: total %.3f s (goal: under 2 s)\n",
        median(walks), median(passes), median(adds), total);
    std::printf("  find %.3f s: ratio %.2f (goal: at most 3)\n", find, find > 0 ? total / find : 0.0);
    return entries == expected;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int depth = argc > 1 ? std::atoi(argv[1]) : 1500;
    const int files = argc > 2 ? std::atoi(argv[2]) : 100000;
    const int perFolder = argc > 3 ? std::atoi(argv[3]) : 100;
    QTemporaryDir dir;
    bool ok = true;

    // A chain of folders, one file at every level.
    QString path = dir.path() + QStringLiteral("/deep");
    QDir().mkdir(path);
    for (int level = 0; level < depth; ++level) {
        path += QStringLiteral("/d");
        QDir().mkdir(path);
        QFile(path + QStringLiteral("/IMG.jpg")).open(QIODevice::WriteOnly);
    }
    ok = timeWalk("deep tree", dir.path() + QStringLiteral("/deep"), depth) && ok;

    // Breadth and depth: folders nest ten deep in runs.
    int made = 0;
    for (int folder = 0; made < files; ++folder) {
        QString leaf = dir.path() + QStringLiteral("/wide");
        for (int level = 0, n = folder; level <= folder % 10; ++level, n /= 3)
            leaf += QStringLiteral("/d%1").arg(n % 7);
        leaf += QStringLiteral("/leaf%1").arg(folder);
        QDir().mkpath(leaf);
        for (int i = 0; i < perFolder && made < files; ++i, ++made)
            QFile(leaf + QStringLiteral("/IMG_%1.jpg").arg(i)).open(QIODevice::WriteOnly);
    }
    ok = timeWalk("wide tree", dir.path() + QStringLiteral("/wide"), made) && ok;
    // The deep chain cannot be removed by a recursive call that descends it.
    QProcess::execute(QStringLiteral("rm"), { QStringLiteral("-rf"), dir.path() });
    return ok ? 0 : 1;
}
