#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

namespace corvane {

/// The default most bytes the store of reports takes on disk.
inline constexpr qint64 kDefaultStoreBytes = qint64(1) << 30;

/// What decides a file's report: the path as ExifTool is given it, the file's status,
/// and the tool's identity (toolIdentity()). A change of any part reads the file anew.
/// The store's table and statements are made from the one list of these parts in
/// reportstore.cpp.
struct ReportKey {
    QByteArray path;
    QByteArray tool;
    qint64 device = 0;
    qint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0; ///< modification time, nanoseconds since the epoch
    qint64 changedNs = 0;  ///< status-change time
    bool operator==(const ReportKey&) const = default;
};

/// The store of reports kept by earlier runs: an SQLite database of the user's own
/// (its application id says it is a store of reports), a file with one name and not a
/// link, 0600, in a folder only its owner writes to. Any other file or database is
/// refused and left exactly as it was. A run that cannot use the store (missing rights,
/// damaged, of a newer schema, locked, a full disk) goes on without it: problem() says
/// once why, and every call does nothing from then on. What it writes goes in short
/// transactions, so a run killed at any moment leaves it whole and two runs use it side
/// by side; on a network or cluster file system it keeps no write-ahead log, which such
/// file systems cannot share between machines.
class ReportStore {
public:
    /// Opens the store at `path`, creating it (and, for the default place, its folder)
    /// when missing. At most `limitBytes` are kept: the reports used least recently go
    /// first, and never one this run read or used.
    ReportStore(const QString& path, qint64 limitBytes);
    /// Writes what is pending and trims the store to its limit.
    ~ReportStore();
    ReportStore(const ReportStore&) = delete;
    ReportStore& operator=(const ReportStore&) = delete;

    bool isOpen() const { return m_db != nullptr; }
    /// Why the store is not used, or not any longer, or why some of this run's reports
    /// were not kept; empty while all is well.
    QString problem() const;

    /// The report kept under exactly this key, its lines as ExifTool printed them.
    std::optional<QStringList> find(const ReportKey& key);
    /// Keeps the lines of a file read whole under its key, in place of an older one.
    void keep(const ReportKey& key, const QStringList& lines);
    /// Forgets every report of a path that no longer exists.
    void forget(const QByteArray& path);
    /// Writes what is pending.
    void flush();

private:
    struct Pending {
        ReportKey key;
        QByteArray lines; // empty: forget the path
    };
    class Statement;

    void open(const QString& path);
    bool bringSchemaUpToDate();
    bool setJournalMode(const char* mode);
    bool startRun();
    bool exec(const char* sql);
    void fail(const QString& what);
    QString notUsed(const QString& why) const;
    void writePending();
    enum class Room { Made, None, Failed };
    int letGoOfOldest(int count);
    Room makeRoom(qint64 bytes);
    qint64 usedBytes();
    void trim();

    sqlite3* m_db = nullptr;
    std::unique_ptr<Statement> m_find; // kept prepared: one look-up a file
    QString m_path;
    QString m_problem;
    qint64 m_limit;
    std::vector<Pending> m_pending;
    qint64 m_pendingBytes = 0;
    std::vector<qint64> m_used; // reports found this run, whose run of use is to be updated
    qint64 m_run = 0;           // this run's number: a report's `used` is the last run that used it
    qint64 m_unkept = 0;        // reports of this run that did not fit, and their bytes
    qint64 m_unkeptBytes = 0;
};

/// Where the store is unless told otherwise: $XDG_CACHE_HOME/corvane/reports.sqlite,
/// ~/.cache/corvane/reports.sqlite when that is unset; CORVANE_REPORTS names another
/// file, or "none" for no store. Empty: none.
QString defaultReportStorePath();
/// The most bytes the store may take: CORVANE_REPORTS_LIMIT in MiB, else
/// kDefaultStoreBytes; a limit past what a file can hold is no limit.
qint64 reportStoreLimit();

/// True for a file system that machines share over a network or a cluster (NFS,
/// SMB/CIFS, AFS, Lustre, GPFS, BeeGFS, CephFS, GlusterFS, OCFS2, FUSE), by the type
/// statfs() tells of it.
bool isSharedFileSystemType(qint64 type);

} // namespace corvane
