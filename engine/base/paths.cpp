/*
 * Converts paths between the program's text and the system's bytes, and cuts path texts apart by
 * searching for separators and dots, without ever asking the file system whether a path exists.
 */
#include "engine/base/paths.h"

#include "engine/base/localtext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace corvane {

QString withoutTrailingSeparators(QString path)
{
    // Stopping at one character keeps the root: "//" loses one separator and stays "/".
    while (path.size() > 1 && path.endsWith(kSeparator))
        path.chop(1);
    return path;
}

QByteArray nativePath(QStringView path)
{
    return encodeLocal(path);
}

QString pathFromNative(QByteArrayView bytes)
{
    return decodeLocal(bytes);
}

QString fileNameOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(kSeparator);
    return slash < 0 ? path : path.mid(slash + 1);
}

QString stripExtension(const QString& name)
{
    // The last dot decides, so "a.tar.gz" gives "a.tar"; a dot at index 0 does not count.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot >= 1 ? name.left(dot) : name;
}

QString extensionOf(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot < 0 ? path : path.mid(dot + 1);
}

namespace {

QString collapsePairs(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        out.append(text[i]);
        // The skipped character is not looked at again, so a run is halved rather than reduced to
        // one: "a///b" gives "a//b".
        if (text[i] == kSeparator && i + 1 < text.size() && text[i + 1] == kSeparator)
            ++i;
    }
    return out;
}

} // namespace

QString collapseSeparators(const QString& path)
{
    if (!path.startsWith(kSeparator))
        return collapsePairs(path);
    // The leading run is counted off first because pairing alone would leave part of a longer one:
    // "///a//b" gives "/a/b".
    qsizetype q = 0;
    while (q < path.size() && path[q] == kSeparator)
        ++q;
    return QChar(kSeparator) + collapsePairs(QStringView(path).mid(q));
}

} // namespace corvane
