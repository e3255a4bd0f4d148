/*
 * Cuts up and cleans path text, and tests, deletes and writes files. The text helpers never touch
 * the disk. Deleting goes in two stages, a plain try and then a forced one whose failure is
 * dropped, while the write functions throw Failure. RemoveFile() and WriteBytesIfMissing() run
 * pending events first, so other handlers may act before the file is touched.
 */
#include "engine/paths.h"

#include "engine/errors.h"
#include "engine/localtext.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace corvane {

bool FileExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && info.lastModified().isValid();
}

QString FileNameOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(kSeparator);
    return slash < 0 ? path : path.mid(slash + 1);
}

QString StripExtension(const QString& name)
{
    // A leading dot starts no extension: ".profile" stays whole, while "a.tar.gz" becomes "a.tar".
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot >= 1 ? name.left(dot) : name;
}

QString ExtensionOf(const QString& path)
{
    // Text without a dot comes back whole, not empty.
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot < 0 ? path : path.mid(dot + 1);
}

namespace {

// Halves runs of separators, rounding up: two become one, three or four become two.
QString collapsePairs(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        out.append(text[i]);
        if (text[i] == kSeparator && i + 1 < text.size() && text[i + 1] == kSeparator)
            ++i;
    }
    return out;
}

} // namespace

QString CollapseBackslashes(const QString& path)
{
    if (!path.startsWith(kSeparator))
        return collapsePairs(path);
    // The leading run shrinks to one separator whatever its length; later runs are only halved.
    qsizetype q = 0;
    while (q < path.size() && path[q] == kSeparator)
        ++q;
    return QChar(kSeparator) + collapsePairs(QStringView(path).mid(q));
}

void RemoveFile(const QString& path)
{
    yieldToWindowSystem();
    if (path.isEmpty() || QFile::remove(path))
        return;
    try {
        ForceDeleteFile(path);
    } catch (const Failure&) {
        // A file that cannot be deleted stays; the callers do not report it.
    }
}

void ForceDeleteFile(const QString& path)
{
    QFile file(path);
    // isFile() follows links, so a dangling link or one to a folder passes only by the second
    // test.
    if (!QFileInfo(path).isFile() && !QFileInfo(path).isSymLink())
        throw Failure(QStringLiteral("File not found: %1").arg(path));
    file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
    if (!file.remove())
        throw Failure(QStringLiteral("Cannot delete %1: %2").arg(path, file.errorString()));
}

void WriteStringToFile(const QString& text, const QString& path)
{
    // Removing first replaces a link to a file instead of writing through to its target.
    if (QFileInfo(path).isFile())
        QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Failure(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = encodeLocal(text);
    if (file.write(bytes) != bytes.size())
        throw Failure(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

void WriteBytesIfMissing(const QByteArray& bytes, const QString& path)
{
    yieldToWindowSystem();
    if (FileExists(path))
        return;
    QFile file(path);
    // NewOnly: a file that appears between the test and the open is never overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw Failure(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size())
        throw Failure(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

void yieldToWindowSystem()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

} // namespace corvane
