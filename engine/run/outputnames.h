#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

namespace corvane {

/// Tells apart the output files of one run: a path listed twice writes its own output
/// again, while another input whose output would have the same name gets a number
/// before the extension ("a (2).txt").
class OutputNames {
public:
    /// `extensionGrowth`: the bytes the extension may still gain when the file is saved
    /// (".xls" that becomes ".xlsx"), kept free in every name given out.
    explicit OutputNames(qsizetype extensionGrowth = 0)
        : m_extensionGrowth(extensionGrowth)
    {
    }

    QString resolve(const QString& path, const QString& input);

private:
    QHash<QString, QString> m_resolved; // base path + NUL + input -> output path
    QSet<QByteArray> m_taken; // the bytes of each name given out
    QHash<QString, int> m_nextNumber; // base path -> the number it tries next
    qsizetype m_extensionGrowth;
};

/// The per-input output path: the input's base name, its extension without the dot,
/// "_Metadata" and the output extension, in the output folder. An input whose file
/// name has no dot gives its file name alone. A name that would pass the file system's
/// 255 bytes keeps as much of the input's name as fits, then "~" and 8 hexadecimal
/// digits of the SHA-1 of the whole of it; it keeps room for the extension to grow by
/// `extensionGrowth` bytes when the file is saved.
QString perFileOutputPath(const QString& folder, const QString& input, const QString& extension,
    qsizetype extensionGrowth = 0);

} // namespace corvane
