/*
 * Turns local 8-bit text into lists of lines and writes text back as local 8-bit bytes. Reading
 * takes the whole file into memory before splitLocalLines cuts it. Both writers go through
 * writeText and differ just in the open mode they pass; a file that cannot be opened ends in a
 * Failure naming its path.
 */
#include "engine/textfiles.h"

#include "engine/errors.h"
#include "engine/localtext.h"

#include <QFile>

namespace corvane {

QStringList splitLocalLines(const QByteArray& bytes)
{
    QStringList lines;
    if (bytes.isEmpty()) {
        lines.append(QString());
        return lines;
    }
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        // An LF ends a line rather than starting another: "a\r\nb\n" gives "a" and "b", with no
        // empty line after them.
        const qsizetype next = end < 0 ? bytes.size() : end + 1;
        if (end < 0)
            end = bytes.size();
        qsizetype stop = end;
        if (stop > start && bytes[stop - 1] == '\r')
            --stop;
        lines.append(decodeLocal(QByteArrayView(bytes).sliced(start, stop - start)));
        start = next;
    }
    return lines;
}

QStringList ReadTextFileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return splitLocalLines(file.readAll());
}

namespace {

void writeText(const QString& text, const QString& path, QIODevice::OpenMode mode)
{
    QFile file(path);
    if (!file.open(mode))
        throw Failure(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = encodeLocal(text);
    // QFile buffers what it is given, so a full disk may show up just at the flush; the count
    // alone could miss it.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw Failure(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

} // namespace

void WriteTextFile(const QString& text, const QString& path)
{
    writeText(text, path, QIODevice::WriteOnly | QIODevice::Truncate);
}

void WriteOrAppendTextFile(const QString& text, const QString& path, qint32 index)
{
    writeText(text, path,
        index < 2 ? QIODevice::WriteOnly | QIODevice::Truncate
                  : QIODevice::WriteOnly | QIODevice::Append);
}

} // namespace corvane
