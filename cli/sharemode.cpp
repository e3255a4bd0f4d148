/*
 * Prepares one share of a list and hands it to executeRun. The header, with the list's length, the
 * share's bounds and digests of both, comes either from streaming a list file twice or from the
 * entries already in the run's options. Those options end up holding only the share's entries, and
 * a share without any is written here directly.
 */
#include "cli/modes.h"

#include "cli/listfile.h"
#include "engine/base/failure.h"
#include "engine/base/interruptwatcher.h"
#include "engine/base/localtext.h"
#include "engine/base/outputlock.h"
#include "engine/base/outputfile.h"
#include "engine/run/jsonlines.h"
#include "engine/run/share.h"

#include <QCryptographicHash>
#include <QDir>

namespace corvane {

namespace {

// The share's header and its own entries, read from a list file in two passes (its
// length, then its digest and the share's part): only the share's entries are held.
ShareHeader shareOfListFile(const Request& request, QStringList* own, const std::function<bool()>& interrupted)
{
    ListFile list(request.filesFrom, request.nulSeparated, interrupted);
    QString entry;
    int files = 0;
    // The bounds depend on the total, so the entries must be counted before the second pass can
    // tell which ones belong to the share.
    while (list.next(&entry))
        ++files;
    ShareHeader header;
    header.share = *request.share;
    header.files = files;
    header.bounds = shareBounds(files, header.share);
    list.rewind();
    QCryptographicHash whole(QCryptographicHash::Sha256);
    QCryptographicHash part(QCryptographicHash::Sha256);
    for (int index = 0; list.next(&entry); ++index) {
        addPath(whole, entry);
        // The range is half open and counts from 0: with first 4 and count 3, entries 4, 5 and 6
        // are kept.
        if (index >= header.bounds.first && index < header.bounds.first + header.bounds.count) {
            addPath(part, entry);
            own->append(entry);
        }
    }
    // Compares everything in `own` with the count, so the caller has to pass it in empty.
    if (own->size() != header.bounds.count)
        throw Failure(QStringLiteral("The list changed while it was read."));
    header.list = whole.result().toHex();
    header.paths = part.result().toHex();
    return header;
}

} // namespace

int executeShare(CommandLineRun& run, const Request& request, int walkFailures, InterruptWatcher* interrupts)
{
    // A reference into the run's options: narrowing it narrows what executeRun will read.
    QStringList& entries = run.options.entries;
    ShareHeader header;
    if (!request.filesFrom.isEmpty()) {
        const auto interrupted = [interrupts] { return interrupts && interrupts->signalNumber() != 0; };
        try {
            header = shareOfListFile(request, &entries, interrupted);
        } catch (const Failure& failure) {
            // After a signal its exit status wins, and the failure goes untold.
            if (interrupted())
                return interrupts->exitStatus();
            run.reportError(failure.description());
            return 1;
        }
    } else {
        header.share = *request.share;
        header.files = int(entries.size());
        header.bounds = shareBounds(header.files, header.share);
        // Both digests need the full list, so they are taken before the entries are cut down to
        // the share.
        header.list = listDigest(entries, 0, header.files);
        header.paths = listDigest(entries, header.bounds.first, header.bounds.count);
        entries = entries.mid(header.bounds.first, header.bounds.count);
    }
    if (request.options.filterTicked)
        header.filter = request.options.filter;
    RunSetting setting;
    setting.outputName = shareOutputName(header.share);
    setting.firstLine = shareHeaderLine(header);
    // With 3 files in 5 shares, at least two shares come here. An empty list does not: it goes on
    // to executeRun.
    if (entries.isEmpty() && header.files > 0) {
        // More shares than files: this one holds none, and says so.
        const QString path = run.options.folder + u'/' + setting.outputName + QStringLiteral(".jsonl");
        try {
            if (!QDir().mkpath(run.options.folder))
                throw Failure(QStringLiteral("Cannot create the output folder %1").arg(run.options.folder));
            // Held against other runs as a run's own output is.
            const std::unique_ptr<OutputLock> lock = OutputLock::acquire(path);
            // The digest covers the encoded header line with its line break and follows it as the
            // second line.
            const QByteArray first = encodeLocal(setting.firstLine + u'\n');
            writeTextFile(setting.firstLine + u'\n'
                    + digestLine(QCryptographicHash::hash(first, QCryptographicHash::Sha256).toHex()) + u'\n',
                path);
        } catch (const Failure& failure) {
            run.reportError(failure.description());
            return 1;
        }
        run.showMessage(QStringLiteral("Done."));
        return walkFailures == 0 ? 0 : 1;
    }
    return executeRun(run, request, walkFailures, interrupts, std::move(setting));
}

} // namespace corvane
