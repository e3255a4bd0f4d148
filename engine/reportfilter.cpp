/*
 * Picks the report lines whose field name is in a comma-separated filter, and tells which entries
 * matched nothing. keep() cuts a line into name and value and, with the filter active, strikes the
 * matched entry from m_remaining. That text lasts across calls, so notFoundReport() speaks for the
 * lines seen so far and belongs after the last keep().
 */
#include "engine/reportfilter.h"

namespace corvane {

QString trimSpaces(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start] == u' ')
        ++start;
    while (end > start && text[end - 1] == u' ')
        --end;
    return text.sliced(start, end - start).toString();
}

FieldFilter::FieldFilter(const QString& filterText)
{
    // Splitting empty text would give one empty entry, which a blank name would match.
    if (!filterText.isEmpty()) {
        m_entries = filterText.split(u',');
        m_remaining = filterText;
    }
}

bool FieldFilter::keep(const QString& line, bool active, KeptLine* kept)
{
    if (line.isEmpty())
        return false;
    static const QString separator = QStringLiteral(": ");
    const qsizetype first = line.indexOf(separator);
    const QStringView name = first < 0 ? QStringView(line) : QStringView(line).left(first);
    if (active) {
        const QString trimmedName = trimSpaces(name);
        bool matched = false;
        for (const QString& entry : std::as_const(m_entries)) {
            if (trimSpaces(entry) == trimmedName) {
                m_remaining.remove(entry, Qt::CaseSensitive);
                matched = true;
                break;
            }
        }
        if (!matched)
            return false;
    }
    if (kept) {
        kept->line = line;
        kept->name = name.toString();
        if (first < 0) {
            kept->value.clear();
        } else {
            // The value ends at the second separator, if any: "Title : a: b" gives the name "Title
            // " and the value "a".
            const qsizetype start = first + separator.size();
            const qsizetype second = line.indexOf(separator, start);
            kept->value = line.mid(start, second < 0 ? -1 : second - start);
        }
    }
    return true;
}

QString FieldFilter::notFoundReport() const
{
    if (trimSpaces(m_remaining).isEmpty())
        return {};
    QString fields;
    for (const QString& piece : m_remaining.split(u',')) {
        if (!trimSpaces(piece).isEmpty())
            fields += QStringLiteral("\r\n") + piece;
    }
    // With "A,B" both found, m_remaining is ",": not blank, yet it yields no fields.
    if (trimSpaces(fields).isEmpty())
        return {};
    return QStringLiteral("\r\n\r\nFilter field(s):\r\n") + fields + QStringLiteral("\r\n\r\nWas not found in file(s).");
}

} // namespace corvane
