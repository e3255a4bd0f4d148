#include "services/settingsstore.h"

#include "engine/base/failure.h"

#include <QHash>
#include <QSettings>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace corvane {

namespace {
const QString kGroup = QStringLiteral("Corvane");
}

// Writes the values given to it into the store's file from a thread of its own, the
// latest value of each key, as many as have come in at each pass.
class SettingsStore::Writer {
public:
    explicit Writer(std::function<std::unique_ptr<QSettings>()> open)
        : m_thread([this, open = std::move(open)] { run(open()); })
    {
    }

    ~Writer()
    {
        {
            std::lock_guard lock(m_mutex);
            m_ending = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void write(const QString& key, const QString& value)
    {
        {
            std::lock_guard lock(m_mutex);
            m_pending.insert(key, value);
        }
        m_wake.notify_all();
    }

    // Waits until every value given so far is written; the failure of a write since the
    // last call, if any.
    QString waitAndTakeFailure()
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_pending.isEmpty() && !m_writing; });
        return std::exchange(m_failure, QString());
    }

    QString takeFailure()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_failure, QString());
    }

private:
    void run(std::unique_ptr<QSettings> settings)
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_ending || !m_pending.isEmpty(); });
            if (m_pending.isEmpty() && m_ending)
                return;
            const QHash<QString, QString> batch = std::exchange(m_pending, {});
            m_writing = true;
            lock.unlock();
            QString lastKey;
            for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
                settings->setValue(kGroup + u'/' + it.key(), it.value());
                lastKey = it.key();
            }
            settings->sync();
            // Only a write that failed counts: a file that did not read as settings
            // (FormatError, which stays) is written again whole with the values it could
            // give.
            const bool failed = settings->status() == QSettings::AccessError || !settings->isWritable();
            lock.lock();
            m_writing = false;
            if (failed && m_failure.isEmpty())
                m_failure = QStringLiteral("Cannot save the setting \"%1\" in %2").arg(lastKey, settings->fileName());
            if (m_pending.isEmpty())
                m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    QHash<QString, QString> m_pending;
    QString m_failure;
    bool m_writing = false;
    bool m_ending = false;
    std::thread m_thread;
};

SettingsStore::SettingsStore()
    : m_settings(std::make_unique<QSettings>(QStringLiteral("Varnholt"), QStringLiteral("Corvane")))
    , m_writer(std::make_unique<Writer>(
          [] { return std::make_unique<QSettings>(QStringLiteral("Varnholt"), QStringLiteral("Corvane")); }))
{
}

SettingsStore::SettingsStore(const QString& fileName)
    : m_settings(std::make_unique<QSettings>(fileName, QSettings::IniFormat))
    , m_writer(std::make_unique<Writer>([fileName] { return std::make_unique<QSettings>(fileName, QSettings::IniFormat); }))
{
}

SettingsStore::~SettingsStore() = default; // the writer finishes its writes first

QString SettingsStore::readSetting(const QString& key, const QString& defaultValue) const
{
    const auto written = m_written.constFind(key);
    if (written != m_written.constEnd())
        return *written;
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
    return m_written.contains(key) || m_settings->contains(kGroup + u'/' + key);
}

void SettingsStore::writeSetting(const QString& key, const QString& value)
{
    m_written.insert(key, value);
    m_writer->write(key, value);
    const QString failure = m_writer->takeFailure();
    if (!failure.isEmpty())
        throw Failure(failure);
}

void SettingsStore::flush()
{
    const QString failure = m_writer->waitAndTakeFailure();
    if (!failure.isEmpty())
        throw Failure(failure);
}

} // namespace corvane
