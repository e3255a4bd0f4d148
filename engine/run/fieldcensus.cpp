/*
 * Tallies how many reports hold each field name, and drives the reading that feeds the tally.
 * takeFieldCensus() deploys the tool, takes one report per list item from a report source and
 * hands the lines of each present report to addReport(); a file with a failure reason goes to the
 * view and the unread list instead. m_index maps a trimmed name to its position in m_fields, so
 * entries are appended and never moved.
 */
#include "engine/run/fieldcensus.h"

#include "engine/base/failure.h"
#include "engine/base/paths.h"
#include "engine/exiftool/reportpool.h"
#include "engine/exiftool/reportsource.h"
#include "engine/exiftool/tooldeployment.h"
#include "engine/run/fieldfilter.h"
#include "engine/run/runsessions.h"
#include "engine/run/unreadfiles.h"

#include <QSet>

#include <algorithm>

namespace corvane {


void FieldCensus::addReport(const QStringList& lines)
{
    ++m_files;
    static const QString separator = QStringLiteral(": ");
    QSet<qsizetype> counted;
    for (qsizetype k = 1; k < lines.size(); ++k) {
        const QString& line = lines[k];
        if (line.isEmpty())
            continue;
        const qsizetype first = line.indexOf(separator);
        // "ISO   : 100" gives the name "ISO" and the example "100". A line without ": " is a name
        // as a whole, with an empty example.
        const QString name = trimSpaces(first < 0 ? QStringView(line) : QStringView(line).left(first));
        auto found = m_index.constFind(name);
        if (found == m_index.constEnd()) {
            found = m_index.insert(name, m_fields.size());
            m_fields.append({ name, 0, first < 0 ? QString() : line.mid(first + separator.size()) });
        }
        // The set holds positions in m_fields. A name met twice in one report adds 1, not 2, so a
        // field's count never exceeds m_files.
        if (!counted.contains(*found)) {
            counted.insert(*found);
            ++m_fields[*found].files;
        }
    }
}

QList<FieldCensus::Field> FieldCensus::byCount() const
{
    QList<Field> sorted = m_fields;
    // Counts 2, 5, 2 become 5, 2, 2 with the earlier 2 still ahead; std::sort would not promise
    // that.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Field& a, const Field& b) { return a.files > b.files; });
    return sorted;
}

void takeFieldCensus(RunChoices& choices, RunView& view, const QString& exiftool, FieldCensus& census,
    QList<QPair<QString, QString>>& unread, std::function<void()>* abort)
{
    ToolDeployment deployment(exiftool);
    deployment.deploy();
    const std::unique_ptr<ReportSource> owned = makeReportSource(deployment, choices);
    ReportSource& pool = *owned;
    bool aborted = false;
    if (abort) {
        *abort = [&] {
            aborted = true;
            pool.abort();
        };
    }
    const int count = choices.itemCount();
    for (int i = 1; i <= count && !aborted; ++i) {
        const QString name = choices.itemText(i);
        if (ProgressDisplay* bar = view.progressBar()) {
            // Item 3 of 8 shows 37. The product is 64-bit because i * 100 would overflow an int
            // from about 21 million items on.
            bar->setValue(int(qint64(i) * 100 / count));
            bar->setText(QStringLiteral("Reading fields: ") + fileNameOf(name));
        }
        view.fileStarted(i, count);
        pool.prefetch(i, count, [&](int k) { return choices.itemText(k); });
        const FileReport report = pool.take(i, name, view.progressBar(), count);
        // Tested before the report is looked at, so that a reading cut short is neither counted
        // nor listed as unread.
        if (pool.interrupted() || aborted)
            break;
        if (!report.toolFailure.isEmpty())
            throw Failure(report.toolFailure);
        const QString reason = !report.failure.isEmpty() ? failureReason(report.failure, name) : report.unread;
        if (!reason.isEmpty()) {
            unread.append({ name, reason });
            view.fileNotRead(name, reason);
        } else if (report.present) {
            census.addReport(report.lines);
        }
    }
    if (abort)
        *abort = nullptr;
    if (!aborted)
        pool.finish();
    deployment.remove();
}

} // namespace corvane
