#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

// The small files under tests/data/, a file's bytes as a test reads them back, and a
// file a test writes.

inline QString testData(const QString& name)
{
    return QStringLiteral(CORVANE_SOURCE_DIR "/tests/data/") + name;
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
