#include "engine/files/folderwalk.h"

#include "engine/base/errorreport.h"
#include "engine/base/eventyield.h"
#include "engine/base/localtext.h"
#include "engine/base/paths.h"
#include "engine/base/procedure.h"
#include "engine/files/foldernames.h"

#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace corvane {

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

} // namespace corvane
