#pragma once

#include <QString>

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
    QString ReadSetting(const QString& key, const QString& defaultValue = {}) const;
    /// Stores the text and writes the store to disk. Throws Failure when it cannot.
    void WriteSetting(const QString& key, const QString& value);
    bool contains(const QString& key) const;

private:
    std::unique_ptr<QSettings> m_settings;
};

} // namespace corvane
