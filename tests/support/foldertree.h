#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// A file a test makes, with its folders; and a tree of folders that the walk's rules
// meet in one place.

inline void touch(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// root/
//   a.txt  B.jpg  .hidden  .readonly(read-only)  ~lock.txt
//   sub1/ x.txt  deeper/ y.txt
//   Sub2/ z.TXT
//   with space/ s.txt
//   ünï/ u.txt
//   .dotdir/ d.txt
//   bad\nname/ n.txt        (skipped, with everything below)
//   loop -> root            (a link below the chosen folder: not walked)
//   unreadable/ f.txt       (mode 000)

struct Tree {
    Tree()
    {
        root = dir.path() + QStringLiteral("/root");
        touch(root + "/a.txt");
        touch(root + "/B.jpg");
        touch(root + "/.hidden");
        touch(root + "/.readonly");
        QFile::setPermissions(root + "/.readonly", QFileDevice::ReadOwner);
        touch(root + "/~lock.txt");
        touch(root + "/sub1/x.txt");
        touch(root + "/sub1/deeper/y.txt");
        touch(root + "/Sub2/z.TXT");
        touch(root + "/with space/s.txt");
        touch(root + "/ünï/u.txt");
        touch(root + "/.dotdir/d.txt");
        touch(root + "/bad\nname/n.txt");
        QFile::link(root, root + "/loop");
        touch(root + "/unreadable/f.txt");
        QFile::setPermissions(root + "/unreadable", QFileDevice::Permissions());
    }
    ~Tree() { QFile::setPermissions(root + "/unreadable", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner); }

    // The files the walk finds, in its order, of those whose names end so (any case;
    // "" for every file).
    QStringList expected(const QString& ending) const
    {
        // Root can read a folder of mode 000: then its file is listed too.
        const bool unreadableListed = ::geteuid() == 0;
        QStringList all { root + "/.readonly", root + "/a.txt", root + "/B.jpg", root + "/.dotdir/d.txt",
            root + "/sub1/x.txt", root + "/Sub2/z.TXT" };
        if (unreadableListed)
            all << root + "/unreadable/f.txt";
        all << root + "/with space/s.txt" << root + "/ünï/u.txt" << root + "/sub1/deeper/y.txt";
        QStringList out;
        for (const QString& path : all) {
            if (path.endsWith(ending, Qt::CaseInsensitive))
                out << path;
        }
        return out;
    }

    QTemporaryDir dir;
    QString root;
};
