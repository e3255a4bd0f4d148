#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The small files under tests/data/, and a file's bytes as a test reads them back.

inline QString testData(const QString& name)
{
    return QStringLiteral(CORVANE_SOURCE_DIR "/tests/data/") + name;
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
