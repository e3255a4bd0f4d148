#pragma once

#include <QString>

#include <functional>
#include <memory>

class QSettings;

namespace corvane {

/// The per-user store of the user's choices: text values under the organization
/// "Varnholt", application "Corvane", group "Corvane". Every write reaches the disk
/// at once.
class SettingsStore {
public:
    /// The user's own store.
    SettingsStore();
    /// A store kept in the given file (tests).
    explicit SettingsStore(const QString& fileName);
    ~SettingsStore();

    /// The stored text, or `defaultValue` when the key is absent or unreadable.
    QString readSetting(const QString& key, const QString& defaultValue = {}) const;
    /// Stores the text and writes the store to disk. Throws Failure when it cannot.
    void writeSetting(const QString& key, const QString& value);
    bool contains(const QString& key) const;

    /// Called after every successful write, in order (tests watch the writes).
    void setWriteObserver(std::function<void(const QString& key, const QString& value)> observer)
    {
        m_observer = std::move(observer);
    }

private:
    std::unique_ptr<QSettings> m_settings;
    std::function<void(const QString&, const QString&)> m_observer;
};

} // namespace corvane
