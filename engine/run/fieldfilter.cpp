/*
 * Decides which report lines are kept by comparing the name before the first ": " with a
 * comma-separated list. The constructor splits that text into parallel lists that share one index
 * per entry: as typed, trimmed, matched at all, found in the current file, and number of files.
 * keep() updates the last three, so startFile() has to come before each file's lines for the
 * counts to be per file.
 */
#include "engine/run/fieldfilter.h"

#include "engine/base/localtext.h"

namespace corvane {

QString trimSpaces(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start] == u' ')
        ++start;
    // Stopping at start makes text of nothing but spaces come out empty instead of running past
    // its beginning.
    while (end > start && text[end - 1] == u' ')
        --end;
    return text.sliced(start, end - start).toString();
}

FieldFilter::FieldFilter(const QString& filterText)
{
    // Splitting an empty string would give one empty entry, so it is skipped and the lists stay
    // empty.
    if (!filterText.isEmpty()) {
        m_entries = filterText.split(u',');
        for (const QString& entry : std::as_const(m_entries))
            m_trimmed.append(trimSpaces(entry));
        m_matched.fill(false, m_entries.size());
        m_inFile.fill(false, m_entries.size());
        m_files.fill(0, m_entries.size());
    }
}

bool FieldFilter::keep(const QString& line, bool active, KeptLine* kept)
{
    if (line.isEmpty())
        return false;
    static const QString separator = QStringLiteral(": ");
    const qsizetype first = line.indexOf(separator);
    const QStringView name = first < 0 ? QStringView(line) : QStringView(line).left(first);
    // With the filter inactive every non-empty line is kept, and no match or count is recorded.
    if (active) {
        const QString trimmedName = trimSpaces(name);
        bool matched = false;
        // Every entry naming the field is found by it, a repeated one too.
        for (qsizetype k = 0; k < m_trimmed.size(); ++k) {
            // The comparison is exact and case-sensitive: "iso" does not keep a field named "ISO".
            if (m_trimmed[k] == trimmedName) {
                m_matched[k] = true;
                matched = true;
                if (!m_inFile[k]) {
                    m_inFile[k] = true;
                    ++m_files[k];
                }
            }
        }
        if (!matched)
            return false;
    }
    if (kept) {
        kept->line = line;
        kept->name = name.toString();
        // A value may hold ": " itself ("35.0 mm (35 mm equivalent: 52.0 mm)"): it is
        // kept whole.
        kept->value = first < 0 ? QString() : line.mid(first + separator.size());
    }
    return true;
}

QStringList FieldFilter::unmatched() const
{
    QStringList out;
    for (qsizetype k = 0; k < m_entries.size(); ++k) {
        // "ISO,,Make" yields a blank middle entry, which is not reported as missing.
        if (!m_matched[k] && !m_trimmed[k].isEmpty())
            out.append(m_entries[k]);
    }
    return out;
}

QString FieldFilter::notFoundReport() const
{
    const QStringList missing = unmatched();
    if (missing.isEmpty())
        return {};
    QString fields;
    for (const QString& entry : missing)
        fields += QStringLiteral("\r\n") + withinLine(entry);
    return QStringLiteral("\r\n\r\nFilter field(s):\r\n") + fields + QStringLiteral("\r\n\r\nWas not found in file(s).");
}

} // namespace corvane
