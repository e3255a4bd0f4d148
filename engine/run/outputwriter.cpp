/*
 * Makes sure the folder that will hold an output file exists, creating missing parents too, or
 * throws Failure.
 */
#include "engine/run/outputwriter.h"

#include "engine/base/failure.h"

#include <QDir>
#include <QFileInfo>

namespace corvane {

void ensureFolderOf(const QString& path)
{
    const QString folder = QFileInfo(path).path();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw Failure(QStringLiteral("Cannot create the output folder %1").arg(folder));
}

} // namespace corvane
