/*
 * Gathers one input's heading and kept lines in m_part, then hands them on in a single put when
 * the file ends.
 */
#include "engine/run/textwriter.h"

namespace corvane {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

} // namespace

QString asOneLine(const QString& text)
{
    if (!text.contains(u'\r') && !text.contains(u'\n'))
        return text;
    QString line = text;
    // A CR LF pair becomes two dots, as each character is replaced separately: "a\r\nb" gives
    // "a..b".
    line.replace(u'\r', u'.');
    line.replace(u'\n', u'.');
    return line;
}

void TextWriter::writeHeading(const QString& input)
{
    // Assigns rather than appends, so the heading must come before any kept line.
    m_part = QStringLiteral("File: ") + asOneLine(input) + kCrLf;
}

void TextWriter::keepLine(const KeptLine& kept)
{
    m_part += asOneLine(kept.line) + kCrLf;
}

void TextWriter::endFile(const FinishedFile& file)
{
    if (file.oneForAll && !file.last)
        m_part += QStringLiteral("-----------------------") + kCrLf;
    put(m_part, file);
}

} // namespace corvane
