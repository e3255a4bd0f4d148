// Walks a generated tree of 100,000 files and adds them to the file list, as "Add All
// File(s) In Folder" does, and prints how long each part took.
//   bench_walk [FILES] [FILES_PER_FOLDER]
#include "filelist/filelistview.h"
#include "filelist/folders.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace corvane;

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int perFolder = argc > 2 ? std::atoi(argv[2]) : 100;

    QTemporaryDir dir;
    QElapsedTimer clock;
    clock.start();
    // Folders nest ten deep in runs, so the walk sees breadth and depth.
    int made = 0;
    for (int folder = 0; made < files; ++folder) {
        QString path = dir.path() + QStringLiteral("/tree");
        for (int level = 0, n = folder; level <= folder % 10; ++level, n /= 3)
            path += QStringLiteral("/d%1").arg(n % 7);
        path += QStringLiteral("/leaf%1").arg(folder);
        QDir().mkpath(path);
        for (int i = 0; i < perFolder && made < files; ++i, ++made) {
            QFile f(path + QStringLiteral("/IMG_%1.jpg").arg(i));
            f.open(QIODevice::WriteOnly);
        }
    }
    std::printf("generated %d files in %.2f s\n", made, clock.elapsed() / 1000.0);

    FileListView list;
    clock.restart();
    QStringList set { dir.path() + QStringLiteral("/tree/") };
    GetSubDirectories2016(set, true, nullptr);
    const qint64 walked = clock.elapsed();
    const QStringList paths = fileAddingPass(set, QStringLiteral("*.jpg"));
    const qint64 passed = clock.elapsed();
    list.addEntries(paths);
    const qint64 added = clock.elapsed();
    std::printf("folders %lld, entries %d\n", static_cast<long long>(set.size()), list.count());
    std::printf("walk %.3f s, listing pass %.3f s, adding to the list %.3f s, total %.3f s\n", walked / 1000.0,
        (passed - walked) / 1000.0, (added - passed) / 1000.0, added / 1000.0);
    return list.count() == made ? 0 : 1;
}
