#include "engine/exiftool/toolidentity.h"

#include "engine/base/localtext.h"
#include "engine/base/paths.h"
#include "engine/exiftool/filestatus.h"
#include "engine/exiftool/toolterms.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

#include <algorithm>

namespace corvane {

namespace {

// How long the Perl that runs the tool may take to tell its library.
constexpr int kProbeMilliseconds = 20000;

// Asked of the Perl that runs the tool: its version and file, its module path in order,
// and (with the user's configuration given) every file that loading the configuration,
// as Corvane's configuration loads it, brought in. Whatever the configuration prints
// goes nowhere; each answer is a NUL-ended field, and a section ends with an empty one.
constexpr char kProbe[] = R"perl(
open(my $out, '>&', \*STDOUT) or exit 1;
open(STDOUT, '>', '/dev/null');
binmode $out;
print $out "$^V\0$^X\0\0";
print $out "$_\0" for grep { !ref } @INC;
print $out "\0";
if (@ARGV) {
    my $file = shift @ARGV;
    unshift @INC, '.';
    local $SIG{__WARN__} = sub {};
    eval { require $file };
    shift @INC;
}
print $out "$_\0" for sort grep { defined } values %INC;
print $out "\0";
)perl";

// The Perl that runs a Perl script, as the system takes it from the script's first line
// ("#!/usr/bin/perl -w", "#!/usr/bin/env perl"); empty for a program that is no Perl
// script (its own bytes are then all that decides it).
QString perlOf(const QByteArray& tool, const QProcessEnvironment& environment)
{
    if (!tool.startsWith("#!"))
        return {};
    const QList<QByteArray> words = tool.mid(2, tool.indexOf('\n') - 2).simplified().split(' ');
    if (words.isEmpty() || words[0].isEmpty())
        return {};
    QString program = decodeLocal(words[0]);
    if (fileNameOf(program) == u"env") {
        if (words.size() < 2)
            return {};
        const QStringList path = environment.value(QStringLiteral("PATH")).split(u':', Qt::SkipEmptyParts);
        program = QStandardPaths::findExecutable(decodeLocal(words[1]), path);
    }
    return fileNameOf(program).startsWith(u"perl") ? program : QString();
}

class Digest {
public:
    void add(const QByteArray& bytes)
    {
        m_hash.addData(QByteArray::number(bytes.size()) + ':');
        m_hash.addData(bytes);
    }
    void add(const QString& text) { add(encodeLocal(text)); }
    // A file by what changes when it is replaced or edited: its status, never read.
    void addFile(const QByteArray& path)
    {
        add(path);
        const std::optional<FileStatus> status = fileStatus(path);
        if (!status) {
            add(QByteArrayLiteral("<missing>"));
            return;
        }
        for (const qint64 part : { status->device, status->inode, status->size, status->modifiedNs, status->changedNs })
            add(QByteArray::number(part));
    }
    void addContent(const QString& path)
    {
        QFile file(path);
        add(path);
        add(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArrayLiteral("<unreadable>"));
    }
    QByteArray result() const { return m_hash.result(); }

private:
    QCryptographicHash m_hash { QCryptographicHash::Sha256 };
};

// ExifTool's library below one folder of Perl's module path: Image/ExifTool.pm, the
// modules under Image/ExifTool/ and File/RandomAccess.pm, in a fixed order.
void addLibraryBelow(Digest& digest, const QString& folder)
{
    QStringList files = { folder + QStringLiteral("/Image/ExifTool.pm"), folder + QStringLiteral("/File/RandomAccess.pm") };
    QDirIterator below(folder + QStringLiteral("/Image/ExifTool"), QDir::Files | QDir::Hidden | QDir::NoSymLinks,
        QDirIterator::Subdirectories);
    QStringList modules;
    while (below.hasNext())
        modules.append(below.next());
    modules.sort();
    files += modules;
    for (const QString& file : std::as_const(files))
        digest.addFile(nativePath(file));
}

// The fields of one NUL-ended section of the probe's answer, from `at` on.
QList<QByteArray> section(const QByteArray& answer, qsizetype& at)
{
    QList<QByteArray> fields;
    while (at < answer.size()) {
        const qsizetype end = answer.indexOf('\0', at);
        if (end < 0)
            break;
        const QByteArray field = answer.mid(at, end - at);
        at = end + 1;
        if (field.isEmpty())
            break;
        fields.append(field);
    }
    return fields;
}

// The Perl that runs a script tool and the library it reaches; false when that Perl
// does not answer.
bool addPerlLibrary(Digest& digest, const ToolIdentityParts& parts, const QString& configuration)
{
    const QString perl = perlOf(parts.tool, parts.environment);
    if (perl.isEmpty())
        return true; // no script: its bytes are all of it
    QProcess probe;
    probe.setProcessEnvironment(parts.environment);
    probe.setStandardInputFile(QProcess::nullDevice());
    probe.setStandardErrorFile(QProcess::nullDevice());
    QStringList arguments { QStringLiteral("-e"), QString::fromUtf8(kProbe) };
    if (!configuration.isEmpty())
        arguments << QStringLiteral("--") << configuration;
    probe.start(perl, arguments);
    if (!waitForAnswer(probe, kProbeMilliseconds))
        return false;
    const QByteArray answer = probe.readAllStandardOutput();
    qsizetype at = 0;
    const QList<QByteArray> interpreter = section(answer, at);
    if (interpreter.size() != 2)
        return false;
    digest.add(interpreter[0]);
    digest.addFile(interpreter[1]);
    for (const QByteArray& folder : section(answer, at)) {
        digest.add(folder);
        if (folder.startsWith('/'))
            addLibraryBelow(digest, pathFromNative(folder));
    }
    // What the configuration loaded (a configuration that ends Perl leaves this short,
    // and its own bytes are in the digest all the same).
    for (const QByteArray& loaded : section(answer, at))
        digest.addFile(loaded);
    return true;
}

// The local time zone's rules: TZ as set, and the bytes of the zone file it names (of
// /etc/localtime when it is unset).
void addTimeZone(Digest& digest, const QProcessEnvironment& environment)
{
    const bool set = environment.contains(QStringLiteral("TZ"));
    QString zone = environment.value(QStringLiteral("TZ"));
    digest.add(set ? QStringLiteral("TZ=") + zone : QStringLiteral("TZ unset"));
    if (zone.startsWith(u':'))
        zone.remove(0, 1);
    QString file = QStringLiteral("/etc/localtime");
    if (set && zone.startsWith(u'/'))
        file = zone;
    else if (set) {
        const QString folder = environment.value(QStringLiteral("TZDIR"), QStringLiteral("/usr/share/zoneinfo"));
        file = folder + u'/' + (zone.isEmpty() ? QStringLiteral("UTC") : zone);
    }
    if (QFileInfo(file).isFile())
        digest.addContent(file);
}

} // namespace

QString userConfigurationOf(const QString& tool)
{
    QString home = qEnvironmentVariable("EXIFTOOL_HOME");
    if (home.isEmpty())
        home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        home = QStringLiteral(".");
    const QString name = QStringLiteral("/.ExifTool_config");
    for (const QString& file : { home + name, QFileInfo(tool).absolutePath() + name }) {
        if (::access(nativePath(file).constData(), R_OK) == 0)
            return file;
    }
    return {};
}

QByteArray toolIdentity(const ToolIdentityParts& parts)
{
    Digest digest;
    digest.add(QByteArrayLiteral("corvane " CORVANE_VERSION));
    digest.add(parts.tool);
    digest.add(parts.configuration);
    const QString user = userConfigurationOf(parts.installed);
    digest.add(user);
    if (!user.isEmpty())
        digest.addContent(user);
    for (const char* name : { "CORVANE_EXIFTOOL_PLAIN", "PERL5LIB", "PERLLIB", "PERL5OPT" })
        digest.add(parts.environment.value(QString::fromLatin1(name)));
    if (!addPerlLibrary(digest, parts, user))
        return {};
    addTimeZone(digest, parts.environment);
    return digest.result();
}

QString shortIdentity(const QByteArray& identity)
{
    return QString::fromLatin1(identity.toHex().left(16));
}

} // namespace corvane
