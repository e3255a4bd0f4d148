#include "engine/exiftool/tooldeployment.h"

#include "engine/base/textvalues.h"
#include "engine/base/localtext.h"
#include "engine/base/failure.h"
#include "engine/base/fileoperations.h"
#include "engine/base/interruptwatcher.h"
#include "engine/base/paths.h"
#include "engine/base/outputfile.h"
#include "engine/exiftool/toolconfiguration.h"
#include "engine/exiftool/toolidentity.h"
#include "engine/exiftool/toolterms.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTimer>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

// The configuration of the private copy; `installed` is the tool it is a copy of, in
// whose folder ExifTool also looks for the user's configuration.
QByteArray toolConfiguration(const QString& installed)
{
    return "$Corvane::Composites::outline = " + perlQuoted(outlinePath()) + ";\n"
        + "$Corvane::Composites::toolFolder = " + perlQuoted(nativePath(QFileInfo(installed).absolutePath())) + ";\n"
        + kToolConfigurationText;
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

// What the tool says on loading the user's configuration: it loads it at every start,
// and tells of a configuration that does not load on standard error.
QString configurationMessageOf(const QString& tool, const QProcessEnvironment& environment)
{
    const QString configuration = userConfigurationOf(tool);
    if (configuration.isEmpty())
        return {};
    QProcess plain;
    plain.setProcessEnvironment(environment);
    plain.start(tool, { QStringLiteral("-ver") });
    if (!waitForAnswer(plain, 60000)) {
        return receivedInterrupt() ? QString()
                                   : QStringLiteral("%1: ExifTool did not answer within 60 s with it loaded (a "
                                                    "configuration that loops or waits as it loads stops every run "
                                                    "of ExifTool)")
                                         .arg(configuration);
    }
    const QString said = decodeLocal(plain.readAllStandardError()).trimmed();
    return said.isEmpty() ? QString() : QStringLiteral("%1: %2").arg(configuration, said);
}

constexpr char kPrivatePrefix[] = "corvane-";
constexpr char kRunLock[] = "run.lock";

// The user's private folders in the temporary folder whose run is gone (nobody holds
// their run lock), removed; how many.
int removeLeftPrivateFolders()
{
    const QByteArray root = nativePath(temporaryRoot());
    DIR* listing = ::opendir(root.constData());
    if (!listing)
        return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        struct stat status {};
        if (!name.startsWith(kPrivatePrefix) || name.size() != qsizetype(sizeof kPrivatePrefix - 1 + 6)
            || ::fstatat(::dirfd(listing), name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
            continue;
        const int lock = ::openat(::dirfd(listing), (name + '/' + kRunLock).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (lock < 0)
            continue; // (no lock yet, or a folder of an older Corvane: left as it is)
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0 && QDir(pathFromNative(root + '/' + name)).removeRecursively())
            ++removed;
        ::close(lock);
    }
    ::closedir(listing);
    return removed;
}

// Takes the lock that says the folder is a live run's: made under another name, locked,
// then given its name, so no other run ever finds it unlocked. -1 when it cannot be made.
int holdRunLock(const QString& folder)
{
    const QByteArray made = nativePath(folder + QStringLiteral("/run.lock.new"));
    const int fd = ::open(made.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0
        || ::rename(made.constData(), nativePath(folder + u'/' + QLatin1String(kRunLock)).constData()) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

ToolDeployment::~ToolDeployment()
{
    remove();
}

void ToolDeployment::deploy()
{
    if (!m_dir) {
        m_leftFoldersRemoved = removeLeftPrivateFolders();
        auto dir = std::make_unique<QTemporaryDir>(temporaryRoot() + u'/' + QLatin1String(kPrivatePrefix) + QStringLiteral("XXXXXX"));
        if (!dir->isValid())
            throw Failure(QStringLiteral("Corvane cannot create its private folder in the temporary folder %1 "
                                         "(TEMP): %2. Set TEMP to a folder you can write to.")
                              .arg(temporaryRoot(), dir->errorString()));
        m_dir = std::move(dir);
        m_runLock = holdRunLock(m_dir->path());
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
    const QByteArray tool = source.readAll();
    writeBytesIfMissing(tool, toolPath());
    QFile::setPermissions(toolPath(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray configuration = toolConfiguration(installed);
    writeBytesIfMissing(configuration, configPath());
    m_configurationMessage = configurationMessageOf(installed, m_environment);
    m_identity = toolIdentity({ installed, tool, configuration, m_environment });
}

void ToolDeployment::remove()
{
    m_dir.reset();
    if (m_runLock >= 0)
        ::close(std::exchange(m_runLock, -1));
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

QString describeExifTool()
{
    const QString installed = installedExifTool();
    if (installed.isEmpty())
        return QStringLiteral("ExifTool: not found (install libimage-exiftool-perl, or name it in CORVANE_EXIFTOOL)");
    ToolDeployment deployment(installed);
    try {
        deployment.deploy();
    } catch (const Failure& failure) {
        return QStringLiteral("ExifTool %1: %2").arg(installed, failure.description());
    }
    QProcess tool;
    QProcessEnvironment environment = deployment.environment();
    environment.insert(QStringLiteral("CORVANE_TELL_PATH"), QStringLiteral("1"));
    tool.setProcessEnvironment(environment);
    tool.setWorkingDirectory(deployment.folder());
    tool.start(deployment.toolPath(), deployment.leadingArguments() + QStringList { QStringLiteral("-ver") });
    if (!waitForAnswer(tool, 60000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return QStringLiteral("ExifTool %1: it does not run (%2)").arg(installed, tool.errorString());
    // (the last line: a user configuration may print lines of its own as it loads)
    const QString answer = decodeLocal(tool.readAllStandardOutput()).trimmed();
    const QString version = answer.mid(answer.lastIndexOf(u'\n') + 1).trimmed();
    const QString errors = decodeLocal(tool.readAllStandardError());
    static const QRegularExpression told(QStringLiteral("^corvane-exiftool-path: (fast|compiled|plain) (\\S+)$"),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch path = told.match(errors);
    QString how;
    if (!path.hasMatch())
        how = QStringLiteral("plain path (the configuration did not say)");
    else if (path.captured(1) == u"fast")
        how = QStringLiteral("fast path (conversions compiled once, Composite modules stood in for)");
    else if (path.captured(1) == u"compiled")
        how = QStringLiteral("fast path for conversions only (compiled once; every Composite module loaded, as your "
                             "ExifTool configuration %1 is in use)")
                  .arg(userConfigurationOf(installed));
    else if (!qEnvironmentVariableIsEmpty("CORVANE_EXIFTOOL_PLAIN"))
        how = QStringLiteral("plain path (CORVANE_EXIFTOOL_PLAIN is set)");
    else
        how = QStringLiteral("plain path (its code, digest %1, is not of a release checked)")
                  .arg(path.captured(2));
    const QString key = deployment.identity().isEmpty()
        ? QStringLiteral("no earlier report is used (the Perl that runs it did not tell its library)")
        : QStringLiteral("reports kept under key %1").arg(shortIdentity(deployment.identity()));
    return QStringLiteral("ExifTool %1 (%2): %3; %4").arg(version, installed, how, key);
}

} // namespace corvane
