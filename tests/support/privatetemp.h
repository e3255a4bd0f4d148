#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

// A temporary folder of each test function's own, named in TEMP, so that whatever a
// run leaves behind shows: start() in init(), isEmpty() checked in cleanup().
class PrivateTemp {
public:
    // A new folder; named in this process's TEMP unless a test passes it on to the
    // programs it starts in an environment of their own.
    void start(bool inThisProcess = true)
    {
        m_dir = std::make_unique<QTemporaryDir>();
        if (inThisProcess)
            qputenv("TEMP", QFile::encodeName(m_dir->path()));
    }
    QString path() const { return m_dir->path(); }
    QString filePath(const QString& name) const { return m_dir->filePath(name); }
    bool isEmpty() const { return QDir(path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};
