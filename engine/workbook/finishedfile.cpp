/*
 * Copies a finished workbook into a new output file in pieces of 1 MiB, so the memory it takes
 * does not grow with the workbook.
 */
#include "engine/workbook/finishedfile.h"

#include "engine/base/failure.h"
#include "engine/base/outputfile.h"

#include <QFile>

namespace corvane {

void copyIntoOutput(const QString& from, const QString& path)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Cannot save the workbook %1: %2").arg(path, source.errorString()));
    OutputFile file;
    file.create(path);
    constexpr qint64 kPiece = 1 << 20;
    while (!source.atEnd()) {
        const QByteArray piece = source.read(kPiece);
        // An empty piece alone does not prove a failure, so the source's error state decides.
        if (piece.isEmpty() && source.error() != QFileDevice::NoError)
            throw Failure(QStringLiteral("Cannot save the workbook %1: %2").arg(path, source.errorString()));
        file.appendBytes(piece);
    }
    file.close();
}

} // namespace corvane
