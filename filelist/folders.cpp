#include "filelist/folders.h"

#include "engine/paths.h"

#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

namespace corvane {

int fileAttributes(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return -1;
    int value = 0;
    if (!(info.permissions() & QFileDevice::WriteOwner))
        value |= attribute::readOnly;
    if (info.fileName().startsWith(u'.'))
        value |= attribute::hidden;
    if (info.isSymLink())
        value |= attribute::reparsePoint;
    if (info.isDir())
        value |= attribute::directory;
    else if (info.isFile())
        value |= attribute::archive;
    return value;
}

namespace {

bool matchFrom(QStringView pattern, QStringView name)
{
    // Iterative glob match with one back-track point for the last "*".
    qsizetype p = 0, n = 0, star = -1, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++p, ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            mark = n;
        } else if (star >= 0) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

} // namespace

bool matchesWildcard(const QString& pattern, const QString& name)
{
    const QString p = pattern.toCaseFolded();
    const QString n = name.toCaseFolded();
    if (matchFrom(p, n))
        return true;
    return p.endsWith(QStringLiteral(".*")) && matchFrom(QStringView(p).chopped(2), n);
}

QStringList ListFolderFiles(const QString& folder, const QString& pattern)
{
    QString base = folder;
    if (!base.endsWith(kSeparator))
        base += kSeparator;
    QStringList names;
    const bool all = pattern == u"*" || pattern == u"*.*";
    QDirIterator it(base, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if ((all || matchesWildcard(pattern, name)) && IsExistingFile(base + name))
            names.append(name);
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return names;
}

bool IsExistingFile(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool IsFolder(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool HasUnsafeChars(const QString& name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name[i].unicode();
        if (u < 32 || (u >= 0x7F && u <= 0x9F) || u == u'?' || u == 0xFFFD)
            return true;
        if (QChar::isHighSurrogate(u) && i + 1 < name.size() && QChar::isLowSurrogate(name[i + 1].unicode())) {
            ++i;
            continue;
        }
        if (QChar::isSurrogate(u))
            return true;
    }
    return false;
}

} // namespace corvane
