#pragma once

#include <QString>
#include <QStringList>

namespace corvane {

/// One report line that passed the filter.
struct KeptLine {
    QString line;  ///< the whole line, for text output
    QString name;  ///< the text before the first ": ", untrimmed
    QString value; ///< everything after the first ": " (empty when the line holds none)
};

/// The user's field filter over the tool's reports: which lines are kept, and which
/// filter fields were found in no file.
class FieldFilter {
public:
    /// `filterText` is the filter box's text at the start of the run.
    explicit FieldFilter(const QString& filterText);

    /// Decides one data line (never line 0 of a report). `active` is whether the
    /// filter is in use at this moment. Empty lines are never kept.
    bool keep(const QString& line, bool active, KeptLine* kept);

    /// The text appended to "Done." when the filter box is ticked at the end.
    QString notFoundReport() const;

    const QStringList& entries() const { return m_entries; }
    /// The entries without the spaces around them: the names of the fields kept.
    const QStringList& trimmedEntries() const { return m_trimmed; }
    /// The entries, as typed and in the order typed, that no kept line has matched;
    /// blank entries never count.
    QStringList unmatched() const;

    /// Starts the lines of the next file: each entry counts a file once.
    void startFile() { m_inFile.fill(false, m_entries.size()); }
    /// In how many files each entry (as in entries()) was found.
    const QList<int>& filesFound() const { return m_files; }

private:
    QStringList m_entries;
    QStringList m_trimmed;
    QList<bool> m_matched;
    QList<bool> m_inFile;
    QList<int> m_files;
};

/// Trims only the space character at both ends.
QString trimSpaces(QStringView text);

} // namespace corvane
