#include "engine/files/fileadding.h"

#include "engine/base/fileoperations.h"
#include "engine/base/paths.h"
#include "engine/files/foldernames.h"

#include <dirent.h>
#include <sys/stat.h>

namespace corvane {

namespace {

// File attribute bits as Corvane reads them here: read-only = the owner's write bit
// is clear, hidden = the name starts with ".", system = never, directory, archive =
// every regular file, reparse point = a symbolic link.
namespace attribute {
inline constexpr int readOnly = 1;
inline constexpr int hidden = 2;
inline constexpr int system = 4;
inline constexpr int directory = 16;
inline constexpr int archive = 32;
inline constexpr int reparsePoint = 1024;
} // namespace attribute

// The attribute value of a path; -1 when it cannot be read.
int fileAttributes(const QString& path)
{
    const QByteArray native = nativePath(path);
    struct stat link;
    if (path.isEmpty() || ::lstat(native.constData(), &link) != 0)
        return -1;
    struct stat target;
    const bool isLink = S_ISLNK(link.st_mode);
    // A dangling link has no target: its own entry is all there is.
    const struct stat& info = isLink && ::stat(native.constData(), &target) == 0 ? target : link;
    int value = 0;
    if (!(info.st_mode & S_IWUSR))
        value |= attribute::readOnly;
    if (fileNameOf(path).startsWith(u'.'))
        value |= attribute::hidden;
    if (isLink)
        value |= attribute::reparsePoint;
    if (S_ISDIR(info.st_mode))
        value |= attribute::directory;
    else if (S_ISREG(info.st_mode))
        value |= attribute::archive;
    return value;
}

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

// True when the name matches the pattern, both already case-folded: "*" any run of
// characters, "?" any one character, and a pattern ending in ".*" also matching names
// without a dot ("*.*" matches every name).
bool matchesFolded(QStringView pattern, QStringView name)
{
    return matchFrom(pattern, name) || (pattern.endsWith(u".*") && matchFrom(pattern.chopped(2), name));
}

// The regular files of an open folder, in listing order (unsorted); links count by
// what they lead to.
QStringList regularFilesIn(DIR* dir)
{
    QStringList names;
    const int fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const char* raw = entry->d_name;
        if (isDotOrDotDot(raw))
            continue;
        // A regular file needs no further look; anything else is asked about.
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat info;
            regular = ::fstatat(fd, raw, &info, 0) == 0 && S_ISREG(info.st_mode);
        }
        if (regular)
            names.append(pathFromNative(raw));
    }
    return names;
}

// The names that match the pattern, sorted as listings are.
QStringList matchingSorted(QStringList names, const QString& pattern)
{
    const bool all = pattern == u"*" || pattern == u"*.*";
    const QStringView suffix = QStringView(pattern).mid(1);
    if (!all && pattern.startsWith(QStringLiteral("*.")) && !suffix.contains(u'*') && !suffix.contains(u'?')) {
        // "*.jpg", the usual pattern: a name ending so, without regard to case.
        names.removeIf([&](const QString& name) { return !name.endsWith(suffix, Qt::CaseInsensitive); });
    } else if (!all) {
        // Any other pattern, letters compared without regard to case.
        const QString foldedPattern = pattern.toCaseFolded();
        names.removeIf([&](const QString& name) { return !matchesFolded(foldedPattern, name.toCaseFolded()); });
    }
    sortNames(names);
    return names;
}

} // namespace

QStringList listFolderFiles(const QString& folder, const QString& pattern)
{
    QString base = folder;
    if (!base.endsWith(kSeparator))
        base += kSeparator;
    DIR* dir = ::opendir(nativePath(base).constData());
    if (!dir)
        return {};
    QStringList names = regularFilesIn(dir);
    ::closedir(dir);
    return matchingSorted(std::move(names), pattern);
}

QString repairRoot(const QString& path)
{
    return path.startsWith(QStringLiteral("//")) ? path.mid(1) : path;
}

QStringList fileAddingPass(const QStringList& folderSet, const QString& pattern, const FolderListings* listings)
{
    QStringList paths;
    for (const QString& entry : folderSet) {
        const QString folder = entry.chopped(1);
        const auto known = listings ? listings->constFind(entry) : FolderListings::const_iterator();
        const QStringList names = listings && known != listings->constEnd() ? matchingSorted(*known, pattern)
                                                                            : listFolderFiles(folder, pattern);
        for (const QString& name : names) {
            if (name.startsWith(u'~'))
                continue;
            const QString path = folder + kSeparator + name;
            // Only a dot-file can be hidden + archive and nothing else; the listing has
            // just found every other name to be an existing file.
            if (name.startsWith(u'.')
                && (!isRegularFile(path) || fileAttributes(path) == (attribute::hidden | attribute::archive)))
                continue;
            paths.append(repairRoot(path));
        }
    }
    return paths;
}

} // namespace corvane
