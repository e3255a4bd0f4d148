#pragma once

#include "engine/run/runchoices.h"
#include "engine/run/runview.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace corvane {

/// Which fields the files' reports hold, and how many files hold each: names as the
/// filter compares them (spaces trimmed), each counted once per file however often it
/// appears in the file's report, in the order first seen, with the first value seen.
class FieldCensus {
public:
    struct Field {
        QString name;
        int files = 0;
        QString example;
    };

    /// Counts one file's report (its first line, the tool's version, is not a field of
    /// the file, as for the filter).
    void addReport(const QStringList& lines);

    /// In the order first seen.
    const QList<Field>& fields() const { return m_fields; }
    /// By how many files hold each, most first; ties in the order first seen.
    QList<Field> byCount() const;
    int filesCounted() const { return m_files; }

private:
    QList<Field> m_fields;
    QHash<QString, qsizetype> m_index;
    int m_files = 0;
};

/// Reads every file of the list with the tool, with the sessions and limits a run
/// uses, and counts their fields. Files the tool could not read are told to the view
/// as a run tells them, and listed in `unread`. `exiftool` empty: the installed one.
/// Throws Failure when the tool cannot read anything. `abort` is set to a function
/// that ends the reading at once.
void takeFieldCensus(RunChoices& choices, RunView& view, const QString& exiftool, FieldCensus& census,
    QList<QPair<QString, QString>>& unread, std::function<void()>* abort = nullptr);

} // namespace corvane
