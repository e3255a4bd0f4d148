#include "services/settingsstore.h"

#include "engine/base/errors.h"

#include <QSettings>

namespace corvane {

namespace {
const QString kGroup = QStringLiteral("Corvane");
}

SettingsStore::SettingsStore()
    : m_settings(std::make_unique<QSettings>(QStringLiteral("Varnholt"), QStringLiteral("Corvane")))
{
}

SettingsStore::SettingsStore(const QString& fileName)
    : m_settings(std::make_unique<QSettings>(fileName, QSettings::IniFormat))
{
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::readSetting(const QString& key, const QString& defaultValue) const
{
    const QString path = kGroup + u'/' + key;
    if (!m_settings->contains(path))
        return defaultValue;
    const QVariant value = m_settings->value(path);
    // A hand-edited value with commas and no quotes reads back as a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u',');
    return value.toString();
}

bool SettingsStore::contains(const QString& key) const
{
    return m_settings->contains(kGroup + u'/' + key);
}

void SettingsStore::writeSetting(const QString& key, const QString& value)
{
    m_settings->setValue(kGroup + u'/' + key, value);
    m_settings->sync();
    // Only a write that failed counts: a file that did not read as settings (FormatError,
    // which stays) is written again whole with the values it could give.
    if (m_settings->status() == QSettings::AccessError || !m_settings->isWritable())
        throw Failure(QStringLiteral("Cannot save the setting \"%1\" in %2")
                          .arg(key, m_settings->fileName()));
    if (m_observer)
        m_observer(key, value);
}

} // namespace corvane
