#pragma once

#include <QHash>
#include <QString>

#include <memory>

class QSettings;

namespace corvane {

/// The per-user store of the user's choices: text values under the organization
/// "Varnholt", application "Corvane", group "Corvane". A write is kept at once and
/// reaches the disk from a thread of its own, so that typing into a box never waits on
/// the disk; flush() waits for the disk (before a run, on closing).
class SettingsStore {
public:
    /// The user's own store.
    SettingsStore();
    /// A store kept in the given file (tests).
    explicit SettingsStore(const QString& fileName);
    /// Waits for every write to reach the disk.
    virtual ~SettingsStore();

    /// The stored text, or `defaultValue` when the key is absent or unreadable.
    QString readSetting(const QString& key, const QString& defaultValue = {}) const;
    /// Stores the text; it reaches the disk soon after. Throws Failure when a write could
    /// not reach the disk: an earlier one, or this one when the writer's thread was
    /// quicker than this call's return (each failure is reported once).
    virtual void writeSetting(const QString& key, const QString& value);
    bool contains(const QString& key) const;
    /// Waits until every write has reached the disk. Throws Failure when one could not.
    void flush();

private:
    class Writer;

    std::unique_ptr<QSettings> m_settings; // reads, on the caller's thread
    QHash<QString, QString> m_written;     // the values written, which the file may not hold yet
    std::unique_ptr<Writer> m_writer;      // writes, on a thread of its own
};

} // namespace corvane
