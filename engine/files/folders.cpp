#include "engine/files/folders.h"

#include "engine/base/errorreport.h"
#include "engine/base/procedure.h"
#include "engine/base/localtext.h"
#include "engine/base/eventyield.h"
#include "engine/base/fileoperations.h"
#include "engine/base/paths.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <set>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>
#include <cerrno>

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

// True when the name matches the pattern, both already case-folded: "*" any run of
// characters, "?" any one character, and a pattern ending in ".*" also matching names
// without a dot ("*.*" matches every name).
bool matchesFolded(QStringView pattern, QStringView name)
{
    return matchFrom(pattern, name) || (pattern.endsWith(u".*") && matchFrom(pattern.chopped(2), name));
}

bool isDotOrDotDot(const char* raw)
{
    return raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0));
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

bool hasUnsafeChars(const QString& name)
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


struct WalkState {
    std::set<DirId> visited;
    ErrorReporter* reporter = nullptr;
    std::function<bool()> stop;
    FolderListings* listings = nullptr;
    bool stopped() const { return stop && stop(); }
};

// The path of a folder entry ("a/b/") as the system takes it to open the folder itself:
// without the trailing separator, so that a link there is not followed.
QByteArray folderItself(const QString& folder)
{
    return nativePath(withoutTrailingSeparators(folder));
}

// True when a folder entry names a folder that is no symbolic link (one look).
bool isFolderNotLink(const QString& folder)
{
    struct stat info;
    return ::lstat(folderItself(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// One folder of the walk, with the folder it was found in.
struct Pending {
    QString folder; // the entry: "/a/b/"
    QString name;   // its last part ("b"); empty at the top
    int parent = -1; // index into the open parents of the level above; -1: open by path
};

// Opens a folder of the walk: by name in its open parent (one step, however deep the
// tree), else by its whole path. Below the top, a symbolic link is not opened.
int openFolder(const Pending& entry, const std::vector<int>& parents, bool top)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (top ? 0 : O_NOFOLLOW);
    if (entry.parent >= 0 && parents[size_t(entry.parent)] >= 0)
        return ::openat(parents[size_t(entry.parent)], nativePath(entry.name).constData(), flags);
    return ::open(folderItself(entry.folder).constData(), flags);
}

// Reads an open folder: the names of its subfolders and, when `withFiles`, of its
// files (a link counts as what it leads to, a link to a folder as nothing). False
// when it cannot be read.
bool readFolder(int fd, bool withFiles, QStringList& folders, QStringList& files)
{
    DIR* dir = ::fdopendir(::dup(fd));
    if (!dir)
        return false;
    while (const dirent* child = ::readdir(dir)) {
        const char* raw = child->d_name;
        if (isDotOrDotDot(raw))
            continue;
        struct stat childInfo;
        const unsigned char type = child->d_type;
        bool isDir = type == DT_DIR;
        bool isFile = type == DT_REG;
        if (type == DT_UNKNOWN && ::fstatat(fd, raw, &childInfo, AT_SYMLINK_NOFOLLOW) == 0) {
            isDir = S_ISDIR(childInfo.st_mode);
            isFile = S_ISREG(childInfo.st_mode);
        }
        if (type == DT_LNK || (type == DT_UNKNOWN && !isDir && !isFile))
            isFile = ::fstatat(fd, raw, &childInfo, 0) == 0 && S_ISREG(childInfo.st_mode);
        if (isDir)
            folders.append(pathFromNative(raw));
        else if (isFile && withFiles)
            files.append(pathFromNative(raw));
    }
    ::closedir(dir);
    return true;
}

// Queues the subfolders named in an open folder for the next level, in name order,
// passing over names a list cannot hold. True when the folder stays open for them to
// be opened from (as long as fewer than kMaxOpenParents are open); false when the
// caller is to close it.
bool queueSubfolders(const QString& folder, QStringList& names, int fd, std::vector<int>& opened,
    std::vector<Pending>& next)
{
    constexpr size_t kMaxOpenParents = 256;
    sortNames(names);
    int self = -1;
    for (const QString& name : std::as_const(names)) {
        yieldToWindowSystem();
        if (nativePath(name).size() > kMaxNameBytes || hasUnsafeChars(name) || name.contains(u'?')
            || name == u"." || name == u"..")
            continue;
        if (self < 0 && opened.size() < kMaxOpenParents) {
            self = int(opened.size());
            opened.push_back(fd);
        }
        next.push_back({ folder + name + kSeparator, name, self });
    }
    return self >= 0;
}

// The walk, level by level: the entries given, then their subfolders grouped by parent
// in parent order, then the next level, and so on, as the set lists them. Each folder
// is opened once, from its open parent where the number of open folders allows, and
// its subfolders and files are read from the open folder.
void walk(QStringList& folderSet, bool recursive, WalkState& state)
{
    Procedure proc(QString::fromUtf16(location::folderWalk), state.reporter);
    std::vector<Pending> level;
    for (const QString& folder : std::as_const(folderSet))
        level.push_back({ folder, QString(), -1 });
    std::vector<int> parents; // open folders of the level above, by index
    QStringList result;
    bool top = true;
    while (!level.empty()) {
        std::vector<Pending> next;
        std::vector<int> opened;
        for (const Pending& entry : level) {
            if (state.stopped())
                break;
            proc.setLine(top ? 108 : 154);
            const QByteArray native = folderItself(entry.folder);
            if (native.size() >= kMaxPathBytes) {
                if (top)
                    result.append(entry.folder);
                continue;
            }
            const int fd = openFolder(entry, parents, top);
            if (fd < 0) {
                // A folder that cannot be listed is left out, with everything in it.
                if (errno != EACCES && (top || (errno != ELOOP && isFolderNotLink(entry.folder))))
                    result.append(entry.folder);
                continue;
            }
            result.append(entry.folder);
            yieldToWindowSystem();
            struct stat info;
            // No folder is visited twice.
            if (::fstat(fd, &info) == 0 && !state.visited.insert({ info.st_dev, info.st_ino }).second) {
                ::close(fd);
                continue;
            }
            QStringList names;
            QStringList files;
            if (!readFolder(fd, state.listings != nullptr, names, files)) {
                ::close(fd);
                continue;
            }
            if (state.listings)
                state.listings->insert(entry.folder, files);
            if (!queueSubfolders(entry.folder, names, fd, opened, next))
                ::close(fd);
        }
        for (const int fd : parents)
            ::close(fd);
        parents = std::move(opened);
        if (state.stopped())
            break;
        if (!recursive) {
            // Without recursion the subfolders are collected, not walked.
            for (const Pending& entry : next) {
                if (isFolderNotLink(entry.folder))
                    result.append(entry.folder);
            }
            break;
        }
        level = std::move(next);
        top = false;
    }
    for (const int fd : parents)
        ::close(fd);
    folderSet = result;
}

} // namespace

void collectSubfolders(QStringList& folderSet, bool recursive, ErrorReporter* reporter,
    const std::function<bool()>& stop, FolderListings* listings)
{
    WalkState state;
    state.reporter = reporter;
    state.stop = stop;
    state.listings = listings;
    walk(folderSet, recursive, state);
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
