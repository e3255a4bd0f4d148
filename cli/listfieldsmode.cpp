/*
 * Takes a census of the fields in the run's entries and prints a tab-separated line for each:
 * name, number of files, example. While the census runs, a signal calls the function held in
 * abort, whose address takeFieldCensus() is given.
 */
#include "cli/modes.h"

#include "engine/base/failure.h"
#include "engine/base/interruptwatcher.h"
#include "engine/base/localtext.h"
#include "engine/run/fieldcensus.h"

#include <functional>

namespace corvane {

int executeListFields(CommandLineRun& run, const Request& request, int walkFailures, InterruptWatcher* interrupts)
{
    FieldCensus census;
    QList<QPair<QString, QString>> unread;
    std::function<void()> abort;
    QMetaObject::Connection stopOnSignal;
    if (interrupts)
        stopOnSignal = QObject::connect(interrupts, &InterruptWatcher::interrupted, [&abort] {
            if (abort)
                abort();
        });
    try {
        takeFieldCensus(run, run, QString(), census, unread, &abort);
    } catch (const Failure& failure) {
        // The handler refers to the local abort, so it is disconnected on both ways out, before
        // that variable is gone.
        QObject::disconnect(stopOnSignal);
        run.reportError(failure.description());
        return 1;
    }
    QObject::disconnect(stopOnSignal);
    if (interrupts && interrupts->signalNumber() != 0)
        return interrupts->exitStatus();
    for (const FieldCensus::Field& field : request.byCount ? census.byCount() : census.fields()) {
        const QByteArray line = encodeLocal(field.name) + '\t' + QByteArray::number(field.files) + '\t'
            + encodeLocal(field.example) + '\n';
        run.print(line);
    }
    // A census that counted no file also gives 1, even without failures.
    return unread.isEmpty() && walkFailures == 0 && census.filesCounted() > 0 ? 0 : 1;
}

} // namespace corvane
