#include "filelist/folders.h"

#include "engine/errors.h"
#include "engine/localtext.h"
#include "engine/paths.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <set>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>
#include <cerrno>

namespace corvane {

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
    if (FileNameOf(path).startsWith(u'.'))
        value |= attribute::hidden;
    if (isLink)
        value |= attribute::reparsePoint;
    if (S_ISDIR(info.st_mode))
        value |= attribute::directory;
    else if (S_ISREG(info.st_mode))
        value |= attribute::archive;
    return value;
}

namespace {

// Listings come sorted by name without regard to case, ties broken by the exact text.
void sortNames(QStringList& names)
{
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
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
    const QString foldedPattern = pattern.toCaseFolded();
    const bool alsoWithoutDot = foldedPattern.endsWith(QStringLiteral(".*"));
    const QByteArray path = nativePath(base);
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const char* raw = entry->d_name;
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
            continue;
        // A regular file needs no further look; anything else is asked about.
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat info;
            regular = ::stat((path + raw).constData(), &info) == 0 && S_ISREG(info.st_mode);
        }
        if (!regular)
            continue;
        const QString name = pathFromNative(raw);
        if (!all) {
            const QString folded = name.toCaseFolded();
            if (!matchFrom(foldedPattern, folded)
                && !(alsoWithoutDot && matchFrom(QStringView(foldedPattern).chopped(2), folded)))
                continue;
        }
        names.append(name);
    }
    ::closedir(dir);
    sortNames(names);
    return names;
}

bool IsExistingFile(const QString& path)
{
    return isRegularFile(path);
}

bool IsFolder(const QString& path)
{
    return isFolderPath(path);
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
        // A byte that is not UTF-8 is kept as an escape and reaches the system
        // unchanged: the name is faithful. Any other lone surrogate is not.
        if (QChar::isSurrogate(u) && !isByteEscape(u))
            return true;
    }
    return false;
}

namespace {

using DirId = std::pair<dev_t, ino_t>;

// Folders whose path or name is longer than the platform allows are not used.
constexpr qsizetype kMaxPathBytes = 4096;
constexpr qsizetype kMaxNameBytes = 255;

// The walk's view of one folder: the names of its subfolders (links left out), or the
// errno of a listing that failed.
int listSubfolders(const QString& folder, QStringList* names)
{
    const QByteArray path = nativePath(folder);
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return errno;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const unsigned char type = entry->d_type;
        bool isDir = type == DT_DIR;
        if (type == DT_UNKNOWN) {
            struct stat info;
            const QByteArray child = path + '/' + entry->d_name;
            isDir = ::lstat(child.constData(), &info) == 0 && S_ISDIR(info.st_mode);
        }
        if (isDir)
            names->append(pathFromNative(entry->d_name));
    }
    const int error = errno;
    ::closedir(dir);
    sortNames(*names);
    return error;
}

bool directoryId(const QString& folder, DirId* id)
{
    struct stat info;
    if (::stat(nativePath(folder).constData(), &info) != 0)
        return false;
    *id = { info.st_dev, info.st_ino };
    return true;
}

// A folder below the walked ones is eligible unless it is a symbolic link: a link can
// lead back up the tree, as junctions do on other systems.
bool isEligible(const QString& folder)
{
    if (folder == QStringLiteral("//") || folder == QStringLiteral("/"))
        return true;
    struct stat info;
    return !(::lstat(nativePath(folder.chopped(1)).constData(), &info) == 0 && S_ISLNK(info.st_mode));
}

struct WalkState {
    std::set<DirId> visited;
    ErrorReporter* reporter = nullptr;
    std::function<bool()> stop;
    bool stopped() const { return stop && stop(); }
};

// Walks one level: lists the subfolders of `input`'s folders, walks the next level, and
// appends every eligible folder found below, level by level, to `input`. Returns how
// many it appended; those have been checked, so the levels above take them as they are
// (each folder is checked once, however deep the tree).
qsizetype walk(QStringList& input, bool recursive, WalkState& state, bool top)
{
    Procedure proc(QString::fromUtf16(location::folderWalk), state.reporter);
    QStringList below;
    proc.setLine(104);
    const QStringList folders = input;
    for (const QString& folder : folders) {
        if (state.stopped())
            return 0;
        proc.setLine(108);
        if (!IsFolder(folder))
            continue;
        proc.setLine(110);
        if (nativePath(folder).size() >= kMaxPathBytes)
            continue;
        yieldToWindowSystem();
        // Entries given to the walk are listed even when they are links; below them,
        // links are left out and no folder is visited twice.
        if (!top && !isEligible(folder))
            continue;
        DirId id;
        if (directoryId(folder, &id) && !state.visited.insert(id).second)
            continue;
        QStringList names;
        const int error = listSubfolders(folder, &names);
        for (const QString& name : std::as_const(names)) {
            yieldToWindowSystem();
            if (nativePath(name).size() > kMaxNameBytes || HasUnsafeChars(name) || name.contains(u'?')
                || name == u"." || name == u"..")
                continue;
            below.append(folder + name + kSeparator);
        }
        if (error == EACCES || error == ENOENT || error == ENOTDIR) {
            // Nothing of a folder that cannot be listed is added, not even its own files.
            const qsizetype at = input.indexOf(folder);
            if (at >= 0)
                input.removeAt(at);
        }
    }
    qsizetype checkedBelow = 0;
    if (recursive && !below.isEmpty())
        proc.step(150, [&] { checkedBelow = walk(below, true, state, false); });
    if (state.stopped())
        return 0;
    const qsizetype unchecked = below.size() - checkedBelow;
    const qsizetype before = input.size();
    for (qsizetype k = 0; k < below.size(); ++k) {
        const QString& folder = below[k];
        if (k >= unchecked) {
            input.append(folder); // found eligible by the level below
            continue;
        }
        proc.setLine(154);
        if (!IsFolder(folder))
            continue;
        yieldToWindowSystem();
        proc.step(160, [&] {
            if (isEligible(folder))
                input.append(folder);
        });
    }
    return input.size() - before;
}

} // namespace

void GetSubDirectories2016(QStringList& folderSet, bool recursive, ErrorReporter* reporter,
    const std::function<bool()>& stop)
{
    WalkState state;
    state.reporter = reporter;
    state.stop = stop;
    walk(folderSet, recursive, state, true);
}

QString repairRoot(const QString& path)
{
    return path.startsWith(QStringLiteral("//")) ? path.mid(1) : path;
}

QStringList fileAddingPass(const QStringList& folderSet, const QString& pattern)
{
    QStringList paths;
    for (const QString& entry : folderSet) {
        const QString folder = entry.chopped(1);
        for (const QString& name : ListFolderFiles(folder, pattern)) {
            if (name.startsWith(u'~'))
                continue;
            const QString path = folder + kSeparator + name;
            // Only a dot-file can be hidden + archive and nothing else; the listing has
            // just found every other name to be an existing file.
            if (name.startsWith(u'.')
                && (!IsExistingFile(path) || fileAttributes(path) == (attribute::hidden | attribute::archive)))
                continue;
            paths.append(repairRoot(path));
        }
    }
    return paths;
}

} // namespace corvane
