#include "engine/exiftool/toolterms.h"

#include "engine/base/fileoperations.h"
#include "engine/base/paths.h"

namespace corvane {

QString timeLimitFailure(int milliseconds, const QString& path)
{
    return QStringLiteral("ExifTool took longer than %1 s to read %2 and was stopped").arg(milliseconds / 1000).arg(path);
}

QString toolArgumentPath(const QString& inputPath)
{
    return absolutePath(inputPath);
}

QString toolStartFailure(const QString& toolPath, const QString& detail)
{
    return QStringLiteral("ExifTool could not be run (%1): %2. Nothing was read. If the temporary folder %3 (TEMP) "
                          "is on a file system mounted noexec, set TEMP to another folder; if CORVANE_EXIFTOOL is "
                          "set, it must name a working ExifTool.")
        .arg(toolPath, detail, temporaryRoot());
}

} // namespace corvane
