#include "engine/exiftool/tooldeployment.h"

#include "engine/base/conversions.h"
#include "engine/base/localtext.h"
#include "engine/base/failure.h"
#include "engine/base/fileoperations.h"
#include "engine/base/paths.h"
#include "engine/base/outputfile.h"
#include "engine/exiftool/toolconfiguration.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstring>

namespace corvane {

QString installedExifTool()
{
    const QString named = qEnvironmentVariable("CORVANE_EXIFTOOL");
    if (!named.isEmpty())
        return QFileInfo(named).isFile() ? named : QString();
    return QStandardPaths::findExecutable(QStringLiteral("exiftool"));
}

namespace {

// Where the tool keeps the outline of its Composite tags between runs (see
// tool-configuration.pl): the user's cache folder; empty when there is none, and then
// every run loads the modules themselves.
QByteArray outlinePath()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache.isEmpty() ? QByteArray() : nativePath(cache + QStringLiteral("/corvane/exiftool-composites"));
}

// A Perl string literal holding the bytes as they are.
QByteArray perlQuoted(QByteArray bytes)
{
    bytes.replace('\\', "\\\\").replace('\'', "\\'");
    return '\'' + bytes + '\'';
}

QByteArray toolConfiguration()
{
    return "$Corvane::Composites::outline = " + perlQuoted(outlinePath()) + ";\n" + kToolConfigurationText;
}

} // namespace

ToolDeployment::ToolDeployment(QString installedTool)
    : m_installed(std::move(installedTool))
    , m_environment(QProcessEnvironment::systemEnvironment())
{
}

namespace {

// The library a tool brings along: "lib" beside it (or beside what a link to it leads
// to) holding ExifTool's module. Empty for a tool that uses the system's.
QString ownLibraryOf(const QString& tool)
{
    for (const QString& path : { tool, QFileInfo(tool).canonicalFilePath() }) {
        const QString library = QFileInfo(path).absolutePath() + QStringLiteral("/lib");
        if (!path.isEmpty() && QFileInfo(library + QStringLiteral("/Image/ExifTool.pm")).isFile())
            return library;
    }
    return {};
}

} // namespace

ToolDeployment::~ToolDeployment() = default;

void ToolDeployment::deploy()
{
    if (!m_dir) {
        auto dir = std::make_unique<QTemporaryDir>(temporaryRoot() + QStringLiteral("/corvane-XXXXXX"));
        if (!dir->isValid())
            throw Failure(QStringLiteral("Corvane cannot create its private folder in the temporary folder %1 "
                                         "(TEMP): %2. Set TEMP to a folder you can write to.")
                              .arg(temporaryRoot(), dir->errorString()));
        m_dir = std::move(dir);
    }
    if (fileExists(toolPath()))
        return;
    const QString installed = m_installed.isEmpty() ? installedExifTool() : m_installed;
    QFile source(installed);
    if (installed.isEmpty() || !source.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral(
            "ExifTool was not found, and Corvane needs it to read metadata. Install it with "
            "\"sudo apt install libimage-exiftool-perl\", or name its path in CORVANE_EXIFTOOL."));
    const QString library = ownLibraryOf(installed);
    if (!library.isEmpty()) {
        const QString others = m_environment.value(QStringLiteral("PERL5LIB"));
        m_environment.insert(QStringLiteral("PERL5LIB"), others.isEmpty() ? library : library + u':' + others);
    }
    writeBytesIfMissing(source.readAll(), toolPath());
    QFile::setPermissions(toolPath(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    writeBytesIfMissing(toolConfiguration(), configPath());
}

void ToolDeployment::remove()
{
    m_dir.reset();
}

QString ToolDeployment::folder() const
{
    return m_dir ? m_dir->path() : QString();
}

// Without a private folder there is no path: never one outside it.
QString ToolDeployment::toolPath() const
{
    return m_dir ? folder() + QStringLiteral("/exiftool") : QString();
}

QString ToolDeployment::reportPath() const
{
    return m_dir ? folder() + QStringLiteral("/dump.txt") : QString();
}

QString ToolDeployment::configPath() const
{
    return m_dir ? folder() + QStringLiteral("/corvane.config") : QString();
}

QStringList ToolDeployment::leadingArguments() const
{
    if (!m_dir || !QFileInfo(configPath()).isFile())
        return {};
    return { QStringLiteral("-config"), configPath() };
}

} // namespace corvane
