/*
 * Drives one ExtractionRun from setup to exit status. The optional name, first line and report
 * source are applied before the run starts, a signal aborts it while it works, and its counters
 * afterwards decide what is printed and returned.
 */
#include "cli/modes.h"

#include "cli/terminaltext.h"

#include "engine/base/interruptwatcher.h"
#include "engine/base/localtext.h"
#include "engine/run/extractionrun.h"

#include <QStringList>

namespace corvane {

int executeRun(CommandLineRun& run, const Request& request, int walkFailures, InterruptWatcher* interrupts,
    RunSetting setting)
{
    ExtractionRun extraction(run, run);
    if (!setting.outputName.isEmpty())
        extraction.setOutputName(setting.outputName);
    extraction.setFirstLine(setting.firstLine);
    if (setting.source)
        extraction.setReportSource(std::move(setting.source));
    QMetaObject::Connection stopOnSignal;
    // The lambda holds a reference to the local `extraction`, so the connection is cut right after
    // the run; `interrupts` may outlive it.
    if (interrupts)
        stopOnSignal = QObject::connect(interrupts, &InterruptWatcher::interrupted, [&extraction] { extraction.abort(); });
    extraction.runExtraction(request.form);
    QObject::disconnect(stopOnSignal);
    // A signal outranks the outcome: its status is returned and no summary is printed.
    if (interrupts && interrupts->signalNumber() != 0)
        return interrupts->exitStatus();
    // How far each filter entry reached: "Lens Model: 812 of 1,000 files".
    if (extraction.outcome() == RunOutcome::Completed && !extraction.filterCoverage().isEmpty()) {
        // The empty first element becomes a blank line above the heading once the list is joined.
        QStringList coverage { QString(), QStringLiteral("Found in:") };
        for (const auto& [entry, files] : extraction.filterCoverage()) {
            if (!entry.trimmed().isEmpty())
                coverage += QStringLiteral("%1: %L2 of %L3 files").arg(withinLine(entry.trimmed())).arg(files).arg(extraction.filesRead());
        }
        run.print(terminalText(coverage.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    }
    // What the store of reports spared: "Read 50 files; 99,950 reports came from earlier runs."
    // (the run's message says it already where any report came from the store)
    if (extraction.outcome() == RunOutcome::Completed && extraction.keptReports() && extraction.reportsFromStore() == 0) {
        run.print(terminalText(QStringLiteral("Read %L1 file(s); %L2 report(s) came from earlier runs.\r\n")
                                   .arg(extraction.filesRead() - extraction.reportsFromStore())
                                   .arg(extraction.reportsFromStore())));
    }
    if (extraction.outcome() == RunOutcome::NothingToDo) {
        run.tell(QStringLiteral("nothing was written."));
        return 1;
    }
    // Walk failures happened before the run, so a path that named nothing gives status 1 even when
    // every collected file was written.
    const bool clean = extraction.outcome() == RunOutcome::Completed && extraction.failures() + walkFailures == 0
        && extraction.unreadFiles().isEmpty();
    return clean ? 0 : 1;
}

} // namespace corvane
