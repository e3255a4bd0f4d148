#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace corvane {

/// The default most bytes the store of reports takes on disk.
inline constexpr qint64 kDefaultStoreBytes = qint64(1) << 30;

/// What decides a file's report: the path as ExifTool is given it, the file's status,
/// and the tool's identity (ToolDeployment::identity()). A change of any part reads the
/// file anew.
struct ReportKey {
    QByteArray path;
    QByteArray tool;
    qint64 device = 0;
    qint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0; ///< modification time, nanoseconds since the epoch
    qint64 changedNs = 0;  ///< status-change time
};

/// The store of reports kept by earlier runs: an SQLite database of the user's own,
/// a file and not a link, 0600 in a folder of its own. A run that cannot use it (missing
/// rights, damaged, of a newer schema, locked, a full disk) goes on without it:
/// problem() says once why, and every call does nothing from then on. What it writes
/// goes in short transactions, so a run killed at any moment leaves it whole and two
/// runs use it side by side.
class ReportStore {
public:
    /// Opens the store at `path`, creating it (and, for the default place, its folder)
    /// when missing. At most `limitBytes` are kept: the least recently used reports go
    /// first.
    ReportStore(const QString& path, qint64 limitBytes);
    /// Writes what is pending and trims the store to its limit.
    ~ReportStore();
    ReportStore(const ReportStore&) = delete;
    ReportStore& operator=(const ReportStore&) = delete;

    bool isOpen() const { return m_db != nullptr; }
    /// Why the store is not used, or not any longer; empty while it is.
    const QString& problem() const { return m_problem; }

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

    void open(const QString& path);
    void createSchema();
    bool exec(const char* sql);
    void fail(const QString& what);
    QString notUsed(const QString& why) const;
    void writePending();
    void trim();

    class Statement;

    sqlite3* m_db = nullptr;
    std::unique_ptr<Statement> m_find; // kept prepared: one look-up a file
    QString m_path;
    QString m_problem;
    qint64 m_limit;
    std::vector<Pending> m_pending;
    qint64 m_pendingBytes = 0;
    std::vector<qint64> m_used; // rows found this run, whose time of use is to be updated
    qint64 m_now;
};

/// Where the store is unless told otherwise: $XDG_CACHE_HOME/corvane/reports.sqlite,
/// ~/.cache/corvane/reports.sqlite when that is unset; CORVANE_REPORTS names another
/// file, or "none" for no store. Empty: none.
QString defaultReportStorePath();
/// The most bytes the store may take: CORVANE_REPORTS_LIMIT in MiB, else kDefaultStoreBytes.
qint64 reportStoreLimit();

} // namespace corvane
