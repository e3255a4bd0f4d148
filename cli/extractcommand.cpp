#include "cli/extractcommand.h"
#include "cli/listfile.h"

#include "corvane/version.h"

#include "engine/run/extractionrun.h"
#include "engine/run/fieldcensus.h"
#include "engine/run/jsonlineswriter.h"
#include "engine/run/runoptions.h"
#include "engine/run/share.h"
#include "engine/run/sharemerge.h"
#include "engine/base/textfiles.h"
#include "engine/base/interruptwatcher.h"
#include "engine/base/localtext.h"
#include "engine/exiftool/filereport.h"
#include "engine/exiftool/toolrunner.h"
#include "engine/base/fileoperations.h"
#include "engine/base/paths.h"
#include "engine/files/folders.h"

#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <optional>

namespace corvane {

namespace {

const char kUsage[] =
    "Usage: corvane-extract [--filter LIST] [--format text|rows|columns|jsonl|csv]\n"
    "                       [--per-file] [--output DIR] [--ext EXT] [--jobs N] [--timeout S]\n"
    "                       PATH... | --files-from LIST [-0]\n"
    "       corvane-extract --shard K/N [--filter LIST] [--output DIR] [--ext EXT] [--jobs N]\n"
    "                       [--timeout S] PATH... | --files-from LIST [-0]\n"
    "       corvane-extract --merge [--format FORM] [--per-file] [--output DIR] SHARE...\n"
    "       corvane-extract --list-files [-0] [--ext EXT] PATH... > LIST\n"
    "       corvane-extract --list-fields [--sort appearance|count] [--ext EXT] [--jobs N]\n"
    "                       [--timeout S] PATH...\n"
    "       corvane-extract --help | --version\n"
    "\n"
    "Extracts the metadata of every file with ExifTool and saves it as Corvane's window\n"
    "does with the same choices.\n"
    "\n"
    "  PATH             a file, added as given, or a folder, whose files of extension EXT\n"
    "                   are added from it and every folder below it\n"
    "  --files-from LIST\n"
    "                   read the files named in LIST (\"-\": standard input), one per\n"
    "                   line, or NUL-separated with -0, instead of PATHs; a share reads\n"
    "                   and holds only its own part of the list\n"
    "  --list-files     write nothing but the list a run would read, one file per line\n"
    "                   (-0: each followed by a NUL, every byte of every name kept)\n"
    "  -0, --null       LIST entries are separated by NUL, as find -print0 writes them\n"
    "  --filter LIST    keep only these fields, separated by commas\n"
    "                   (\"Megapixels,Image Size,Lens Model\")\n"
    "  --format FORM    text (default): a text file; rows: a workbook, one row per field;\n"
    "                   columns: a workbook, one row per file and one column per field;\n"
    "                   jsonl: JSON Lines, one object per file (extraction.jsonl);\n"
    "                   csv: comma-separated values, as columns, no limits (extraction.csv)\n"
    "  --per-file       one output file per input file (default: one for all,\n"
    "                   extraction.txt or extraction.xls)\n"
    "  --output DIR     the output folder (default: the current folder)\n"
    "  --ext EXT        the extension of the files taken from folders (default: *, all)\n"
    "  --jobs N         how many ExifTool sessions read files side by side, 1 to 64\n"
    "                   (default: one per processor core)\n"
    "  --timeout S      the longest one file may take, in seconds, up to 86400 (default:\n"
    "                   120; 0: no limit); a file that takes longer is reported as failed\n"
    "  --shard K/N      read only the K-th of N shares of the list, the same files for the\n"
    "                   same list on any machine, into JSON Lines that say which share of\n"
    "                   which list they are (extraction.K-of-N.jsonl)\n"
    "  --merge          write from the N shares of a list (SHARE: extraction.K-of-N.jsonl)\n"
    "                   what one run over the whole list would have written; a share\n"
    "                   missing, doubled, cut short or of another list is named, and\n"
    "                   nothing is written\n"
    "  --list-fields    write nothing: print each field the files hold, the number of\n"
    "                   files holding it and an example value, tab-separated, in the order\n"
    "                   first seen (--sort count: most files first)\n"
    "  --help           show this text\n"
    "  --version        show the version\n"
    "\n"
    "Prints \"Done.\", the filter fields found in no file and the files that could not be\n"
    "read on standard output, and every failure and unread file on standard error.\n"
    "Exit status: 0 when every file was read and written, 1 after a run with failures,\n"
    "unread files or nothing written, 2 on bad usage, 130, 143 or 129 when stopped by\n"
    "SIGINT, SIGTERM or SIGHUP (what was written until then stays whole).\n";

// Line ends of message boxes shown on a terminal.
// A message for the terminal: its own CR LF line ends as LF, and within each line every
// control character of a name or value escaped, so that no name can move the cursor,
// change colours or start a line of its own.
QByteArray terminalText(const QString& text)
{
    QStringList lines = text.split(QStringLiteral("\r\n"));
    for (QString& line : lines)
        line = escapedForTerminal(line);
    return encodeLocal(lines.join(u'\n'));
}

// The command line's run: its options, and the terminal as its view.
class CommandLineRun : public OptionChoices, public RunView {
public:
    CommandLineRun(std::FILE* out, std::FILE* err, bool terminal)
        : m_out(out)
        , m_err(err)
        , m_terminal(terminal)
    {
    }

    /// The shares a merge reads: the list is theirs.
    ShareMerge* merge = nullptr;

    int itemCount() const override { return merge ? merge->fileCount() : OptionChoices::itemCount(); }
    QString itemText(int index) const override { return merge ? merge->pathAt(index) : OptionChoices::itemText(index); }

    ProgressDisplay* progressBar() override { return nullptr; }
    void setBusy(bool) override { }
    void showMessage(const QString& text) override
    {
        // The run's last message: the line shows every file done.
        if (m_lineOpen)
            fileStarted(m_count + 1, m_count);
        endProgressLine();
        std::fputs(terminalText(text).constData(), m_out);
        std::fputc('\n', m_out);
        std::fflush(m_out);
    }
    void reportError(const QString& text) override
    {
        endProgressLine();
        std::fputs(terminalText(text).constData(), m_err);
        std::fputs("\n\n", m_err);
        std::fflush(m_err);
    }
    void fileNotRead(const QString& path, const QString& reason) override
    {
        endProgressLine();
        std::fprintf(m_err, "corvane-extract: could not read %s: %s\n", terminalText(path).constData(),
            terminalText(reason).constData());
        std::fflush(m_err);
    }
    void fileStarted(int index, int count) override
    {
        if (!m_terminal)
            return;
        if (!m_clock.isValid())
            m_clock.start();
        m_count = count;
        const double seconds = m_clock.elapsed() / 1000.0;
        const int done = index - 1;
        const double rate = seconds > 0 ? done / seconds : 0;
        const QString left = rate > 0 && done < count ? QStringLiteral("%1 s left").arg(qRound((count - done) / rate)) : QString();
        const QByteArray line = QStringLiteral("\r%1 of %2 files done, %3 files/s %4   ")
                                    .arg(done)
                                    .arg(count)
                                    .arg(rate, 0, 'f', 1)
                                    .arg(left)
                                    .toLocal8Bit();
        std::fputs(line.constData(), m_err);
        std::fflush(m_err);
        m_lineOpen = true;
    }

private:
    void endProgressLine()
    {
        if (m_lineOpen) {
            std::fputc('\n', m_err);
            m_lineOpen = false;
        }
    }

    std::FILE* m_out;
    std::FILE* m_err;
    bool m_terminal;
    bool m_lineOpen = false;
    int m_count = 0;
    QElapsedTimer m_clock;
};

int usageError(std::FILE* err, const QString& problem)
{
    std::fprintf(err, "corvane-extract: %s\n\n%s", terminalText(problem).constData(), kUsage);
    return 2;
}

} // namespace

namespace {

// What the arguments ask for: a run over the files the paths name, or an exit status
// decided already (--help, --version, bad usage).
struct Request {
    std::optional<int> answered;
    RunOptions options;
    QStringList paths;
    QString extension;
    OutputForm form = OutputForm::Text;
    bool listFields = false;
    bool listFiles = false;
    QString filesFrom; ///< a list file, "-" for standard input; empty: the PATHs
    bool nulSeparated = false;
    bool byCount = false;
    std::optional<Share> share;
    bool merge = false;
};

// The output form that --format names.
std::optional<OutputForm> outputFormNamed(const QString& format)
{
    static const std::pair<const char16_t*, OutputForm> kForms[] = {
        { u"text", OutputForm::Text },
        { u"rows", OutputForm::Rows },
        { u"columns", OutputForm::Columns },
        { u"jsonl", OutputForm::JsonLines },
        { u"csv", OutputForm::Csv },
    };
    for (const auto& [name, form] : kForms) {
        if (format == name)
            return form;
    }
    return std::nullopt;
}

Request parseArguments(const QStringList& arguments, std::FILE* out, std::FILE* err)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption filterOption(QStringLiteral("filter"), QString(), QStringLiteral("LIST"));
    const QCommandLineOption formatOption(QStringLiteral("format"), QString(), QStringLiteral("FORM"), QStringLiteral("text"));
    const QCommandLineOption perFileOption(QStringLiteral("per-file"));
    const QCommandLineOption outputOption(QStringLiteral("output"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption extOption(QStringLiteral("ext"), QString(), QStringLiteral("EXT"), QStringLiteral("*"));
    const QCommandLineOption jobsOption(QStringLiteral("jobs"), QString(), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption timeoutOption(QStringLiteral("timeout"), QString(), QStringLiteral("S"), QStringLiteral("120"));
    const QCommandLineOption helpOption(QStringLiteral("help"));
    const QCommandLineOption versionOption(QStringLiteral("version"));
    const QCommandLineOption listFieldsOption(QStringLiteral("list-fields"));
    const QCommandLineOption sortOption(QStringLiteral("sort"), QString(), QStringLiteral("ORDER"), QStringLiteral("appearance"));
    const QCommandLineOption shardOption(QStringLiteral("shard"), QString(), QStringLiteral("K/N"));
    const QCommandLineOption mergeOption(QStringLiteral("merge"));
    const QCommandLineOption listFilesOption(QStringLiteral("list-files"));
    const QCommandLineOption filesFromOption(QStringLiteral("files-from"), QString(), QStringLiteral("LIST"));
    const QCommandLineOption nullOption(QStringList { QStringLiteral("0"), QStringLiteral("null") });
    parser.addOptions({ filterOption, formatOption, perFileOption, outputOption, extOption, jobsOption, timeoutOption,
        helpOption, versionOption, listFieldsOption, sortOption, shardOption, mergeOption, listFilesOption,
        filesFromOption, nullOption });
    Request request;
    const auto bad = [&](const QString& problem) {
        request.answered = usageError(err, problem);
        return request;
    };
    if (!parser.parse(arguments))
        return bad(parser.errorText());
    if (parser.isSet(versionOption)) {
        std::fputs("corvane-extract " CORVANE_VERSION "\n", out);
        request.answered = 0;
        return request;
    }
    if (parser.isSet(helpOption)) {
        std::fputs(kUsage, out);
        request.answered = 0;
        return request;
    }
    request.listFields = parser.isSet(listFieldsOption);
    const QString sort = parser.value(sortOption);
    if (sort != u"appearance" && sort != u"count")
        return bad(QStringLiteral("--sort takes appearance or count"));
    request.byCount = sort == u"count";
    if (parser.isSet(sortOption) && !request.listFields)
        return bad(QStringLiteral("--sort goes with --list-fields"));
    if (request.listFields) {
        for (const QCommandLineOption* option : { &filterOption, &formatOption, &perFileOption, &outputOption }) {
            if (parser.isSet(*option))
                return bad(QStringLiteral("--list-fields writes nothing: --%1 does not go with it").arg(option->names().first()));
        }
    }
    request.listFiles = parser.isSet(listFilesOption);
    request.filesFrom = parser.value(filesFromOption);
    request.nulSeparated = parser.isSet(nullOption);
    if (parser.isSet(filesFromOption) && request.filesFrom.isEmpty())
        return bad(QStringLiteral("--files-from needs a list (\"-\" for standard input)"));
    if (request.nulSeparated && !request.listFiles && request.filesFrom.isEmpty())
        return bad(QStringLiteral("-0 goes with --list-files or --files-from"));
    if (request.listFiles) {
        for (const QCommandLineOption* option : { &filterOption, &formatOption, &perFileOption, &outputOption, &shardOption,
                 &mergeOption, &listFieldsOption, &filesFromOption, &jobsOption, &timeoutOption }) {
            if (parser.isSet(*option))
                return bad(QStringLiteral("--list-files writes only the list: --%1 does not go with it").arg(option->names().last()));
        }
    }
    request.merge = parser.isSet(mergeOption);
    if (request.merge) {
        for (const QCommandLineOption* option : { &shardOption, &listFieldsOption, &extOption, &jobsOption, &timeoutOption,
                 &filesFromOption }) {
            if (parser.isSet(*option))
                return bad(QStringLiteral("--merge reads no file: --%1 does not go with it").arg(option->names().first()));
        }
    }
    if (parser.isSet(shardOption)) {
        request.share = parseShare(parser.value(shardOption));
        if (!request.share)
            return bad(QStringLiteral("--shard takes K/N, the K-th of N shares (1 <= K <= N)"));
        if (parser.isSet(formatOption) && parser.value(formatOption) != u"jsonl")
            return bad(QStringLiteral("--shard writes JSON Lines: merge the shares for another format"));
        for (const QCommandLineOption* option : { &perFileOption, &listFieldsOption }) {
            if (parser.isSet(*option))
                return bad(QStringLiteral("--shard writes one file: --%1 does not go with it").arg(option->names().first()));
        }
    }
    const QString format = request.share ? QStringLiteral("jsonl") : parser.value(formatOption);
    const std::optional<OutputForm> form = outputFormNamed(format);
    if (!form)
        return bad(QStringLiteral("unknown format \"%1\"").arg(format));
    request.form = *form;
    request.paths = parser.positionalArguments();
    if (!request.filesFrom.isEmpty() && !request.paths.isEmpty())
        return bad(QStringLiteral("--files-from reads the files from LIST: give no PATH with it"));
    if (!request.filesFrom.isEmpty() && parser.isSet(extOption))
        return bad(QStringLiteral("--files-from takes each file as listed: --ext does not go with it"));
    if (request.paths.isEmpty() && request.filesFrom.isEmpty())
        return bad(request.merge ? QStringLiteral("no SHARE given") : QStringLiteral("no PATH given"));
    request.extension = parser.value(extOption);
    if (request.extension.isEmpty())
        return bad(QStringLiteral("--ext needs an extension"));
    if (parser.isSet(outputOption) && parser.value(outputOption).isEmpty())
        return bad(QStringLiteral("--output needs a folder"));
    bool jobsOk = false, timeoutOk = false;
    const qint64 jobs = parser.value(jobsOption).toLongLong(&jobsOk);
    const qint64 timeout = parser.value(timeoutOption).toLongLong(&timeoutOk);
    // Without --jobs the run takes one session per core (0 to the run).
    if (!jobsOk || !isValidJobCount(jobs) || (parser.isSet(jobsOption) && jobs == 0))
        return bad(QStringLiteral("--jobs takes a number of sessions from 1 to %1").arg(kMaxJobs));
    if (!timeoutOk || !isValidTimeLimit(timeout))
        return bad(QStringLiteral("--timeout takes a number of seconds from 0 (no limit) to %1").arg(kMaxTimeLimitSeconds));

    RunOptions& options = request.options;
    options.jobs = int(jobs);
    options.timeLimitSeconds = int(timeout);
    options.filterTicked = parser.isSet(filterOption);
    options.filter = parser.value(filterOption);
    options.perFile = parser.isSet(perFileOption);
    options.folder = absolutePath(parser.isSet(outputOption) ? parser.value(outputOption) : QStringLiteral("."));
    return request;
}

// Lists every file the paths name: a folder's files of the extension, in it and below
// it, and a file as given. Returns how many paths named nothing or could not be walked
// whole; nothing when a signal came.
std::optional<int> collectEntries(const Request& request, CommandLineRun& run, std::FILE* err,
    InterruptWatcher* interrupts)
{
    int walkFailures = 0;
    CountingReporter walkReporter(run, walkFailures);
    const auto interrupted = [&] { return interrupts && interrupts->signalNumber() != 0; };
    if (!request.filesFrom.isEmpty()) {
        // Each entry as listed, even one that names nothing here: the run names it as
        // not read, and every machine splits the same list the same way.
        try {
            ListFile list(request.filesFrom, request.nulSeparated);
            QString entry;
            while (list.next(&entry)) {
                run.options.entries.append(entry);
                if (interrupted())
                    return std::nullopt;
            }
        } catch (const Failure& failure) {
            run.reportError(failure.description());
            ++walkFailures;
        }
        return walkFailures;
    }
    // Every path is made absolute now, against the folder the command was started in:
    // the tool runs elsewhere.
    for (const QString& given : request.paths) {
        const QString path = absolutePath(given);
        if (isFolderPath(path)) {
            QStringList set { withoutTrailingSeparators(path) + kSeparator };
            FolderListings listings;
            collectSubfolders(set, true, &walkReporter, interrupted, &listings);
            run.options.entries += fileAddingPass(set, QStringLiteral("*.") + request.extension, &listings);
        } else if (fileExists(path)) {
            run.options.entries.append(path);
        } else {
            ++walkFailures;
            std::fprintf(err, "corvane-extract: %s: no such file or folder\n", terminalText(given).constData());
        }
        if (interrupted())
            return std::nullopt;
    }
    return walkFailures;
}

// What a run writes besides its format: a share's name and first line, or the shares it
// reads instead of the files.
struct RunSetting {
    QString outputName; ///< empty: the run's own name
    QString firstLine;
    std::unique_ptr<ReportSource> source;
};

// Runs the extraction and tells its outcome as the exit status.
int runAndTell(CommandLineRun& run, const Request& request, int walkFailures, std::FILE* out, std::FILE* err,
    InterruptWatcher* interrupts, RunSetting setting = {})
{
    ExtractionRun extraction(run, run);
    if (!setting.outputName.isEmpty())
        extraction.setOutputName(setting.outputName);
    extraction.setFirstLine(setting.firstLine);
    if (setting.source)
        extraction.setReportSource(std::move(setting.source));
    QMetaObject::Connection stopOnSignal;
    if (interrupts)
        stopOnSignal = QObject::connect(interrupts, &InterruptWatcher::interrupted, [&extraction] { extraction.abort(); });
    extraction.runExtraction(request.form);
    QObject::disconnect(stopOnSignal);
    if (interrupts && interrupts->signalNumber() != 0)
        return interrupts->exitStatus();
    // How far each filter entry reached: "Lens Model: 812 of 1,000 files".
    if (extraction.outcome() == RunOutcome::Completed && !extraction.filterCoverage().isEmpty()) {
        QStringList coverage { QString(), QStringLiteral("Found in:") };
        for (const auto& [entry, files] : extraction.filterCoverage()) {
            if (!entry.trimmed().isEmpty())
                coverage += QStringLiteral("%1: %L2 of %L3 files").arg(entry.trimmed()).arg(files).arg(extraction.filesRead());
        }
        std::fputs(terminalText(coverage.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).constData(), out);
        std::fflush(out);
    }
    if (extraction.outcome() == RunOutcome::NothingToDo) {
        std::fputs("corvane-extract: nothing was written.\n", err);
        return 1;
    }
    const bool clean = extraction.outcome() == RunOutcome::Completed && extraction.failures() + walkFailures == 0
        && extraction.unreadFiles().isEmpty();
    return clean ? 0 : 1;
}

// Prints the fields the files hold (name, files, example, tab-separated) and tells the
// outcome as the exit status.
int listFieldsAndTell(CommandLineRun& run, bool byCount, int walkFailures, std::FILE* out, InterruptWatcher* interrupts)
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
        QObject::disconnect(stopOnSignal);
        run.reportError(failure.description());
        return 1;
    }
    QObject::disconnect(stopOnSignal);
    if (interrupts && interrupts->signalNumber() != 0)
        return interrupts->exitStatus();
    for (const FieldCensus::Field& field : byCount ? census.byCount() : census.fields()) {
        const QByteArray line = encodeLocal(field.name) + '\t' + QByteArray::number(field.files) + '\t'
            + encodeLocal(field.example) + '\n';
        std::fputs(line.constData(), out);
    }
    std::fflush(out);
    return unread.isEmpty() && walkFailures == 0 && census.filesCounted() > 0 ? 0 : 1;
}

// Writes the list a run would read, and nothing else.
int listFilesAndTell(const CommandLineRun& run, const Request& request, int walkFailures, std::FILE* out, std::FILE* err)
{
    int unlisted = 0;
    for (const QString& entry : run.options.entries) {
        const QByteArray line = listEntry(entry, request.nulSeparated);
        if (line.isEmpty()) {
            ++unlisted;
            std::fprintf(err, "corvane-extract: %s: a name with a line break cannot be listed one per line: use -0\n",
                terminalText(entry).constData());
            continue;
        }
        std::fwrite(line.constData(), 1, size_t(line.size()), out);
    }
    std::fflush(out);
    return walkFailures == 0 && unlisted == 0 && !std::ferror(out) ? 0 : 1;
}

// The share's header and its own entries, read from a list file in two passes (its
// length, then its digest and the share's part): only the share's entries are held.
ShareHeader shareOfListFile(const Request& request, QStringList* own)
{
    ListFile list(request.filesFrom, request.nulSeparated);
    QString entry;
    int files = 0;
    while (list.next(&entry))
        ++files;
    ShareHeader header;
    header.share = *request.share;
    header.files = files;
    header.bounds = shareBounds(files, header.share);
    list.rewind();
    QCryptographicHash whole(QCryptographicHash::Sha256);
    QCryptographicHash part(QCryptographicHash::Sha256);
    const auto add = [](QCryptographicHash& hash, const QString& path) {
        hash.addData(encodeLocal(path));
        hash.addData(QByteArrayView("\0", 1));
    };
    for (int index = 0; list.next(&entry); ++index) {
        add(whole, entry);
        if (index >= header.bounds.first && index < header.bounds.first + header.bounds.count) {
            add(part, entry);
            own->append(entry);
        }
    }
    if (own->size() != header.bounds.count)
        throw Failure(QStringLiteral("The list changed while it was read."));
    header.list = whole.result().toHex();
    header.paths = part.result().toHex();
    return header;
}

// Reads the K-th share of the list alone, into JSON Lines whose first line names the
// share and the list.
int runShareAndTell(CommandLineRun& run, const Request& request, int walkFailures, std::FILE* out, std::FILE* err,
    InterruptWatcher* interrupts)
{
    QStringList& entries = run.options.entries;
    ShareHeader header;
    if (!request.filesFrom.isEmpty()) {
        try {
            header = shareOfListFile(request, &entries);
        } catch (const Failure& failure) {
            run.reportError(failure.description());
            return 1;
        }
    } else {
        header.share = *request.share;
        header.files = int(entries.size());
        header.bounds = shareBounds(header.files, header.share);
        header.list = listDigest(entries, 0, header.files);
        header.paths = listDigest(entries, header.bounds.first, header.bounds.count);
        entries = entries.mid(header.bounds.first, header.bounds.count);
    }
    if (request.options.filterTicked)
        header.filter = request.options.filter;
    RunSetting setting;
    setting.outputName = shareOutputName(header.share);
    setting.firstLine = shareHeaderLine(header);
    if (entries.isEmpty() && header.files > 0) {
        // More shares than files: this one holds none, and says so.
        const QString path = run.options.folder + u'/' + setting.outputName + QStringLiteral(".jsonl");
        try {
            if (!QDir().mkpath(run.options.folder))
                throw Failure(QStringLiteral("Cannot create the output folder %1").arg(run.options.folder));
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
    return runAndTell(run, request, walkFailures, out, err, interrupts, std::move(setting));
}

// Writes from the shares of a list what one run over the list would have written, once
// the shares are found whole.
int mergeAndTell(CommandLineRun& run, Request request, std::FILE* out, std::FILE* err, InterruptWatcher* interrupts)
{
    std::unique_ptr<ShareMerge> merge;
    try {
        QStringList files;
        for (const QString& path : request.paths)
            files.append(absolutePath(path));
        merge = std::make_unique<ShareMerge>(files, [interrupts] { return interrupts && interrupts->signalNumber() != 0; });
    } catch (const Failure& failure) {
        if (interrupts && interrupts->signalNumber() != 0)
            return interrupts->exitStatus();
        std::fprintf(err, "corvane-extract: %s\nNothing was written.\n", terminalText(failure.description()).constData());
        return 1;
    }
    RunOptions& options = request.options;
    if (const std::optional<QString>& filter = merge->filter()) {
        if (options.filterTicked && options.filter != *filter)
            return usageError(err, QStringLiteral("the shares were read with the filter \"%1\": --filter does not go with them").arg(*filter));
        options.filterTicked = true;
        options.filter = *filter;
    }
    run.options = options;
    run.merge = merge.get();
    RunSetting setting;
    setting.source = std::move(merge);
    return runAndTell(run, request, 0, out, err, interrupts, std::move(setting));
}

} // namespace

int runExtractCommand(const QStringList& arguments, std::FILE* out, std::FILE* err, bool terminal,
    InterruptWatcher* interrupts)
{
    const Request request = parseArguments(arguments, out, err);
    if (request.answered)
        return *request.answered;
    CommandLineRun run(out, err, terminal);
    run.options = request.options;
    if (request.merge)
        return mergeAndTell(run, request, out, err, interrupts);
    // A share of a list file reads only its own part of the list.
    if (request.share && !request.filesFrom.isEmpty())
        return runShareAndTell(run, request, 0, out, err, interrupts);
    const std::optional<int> walkFailures = collectEntries(request, run, err, interrupts);
    if (!walkFailures)
        return interrupts->exitStatus();
    if (request.listFiles)
        return listFilesAndTell(run, request, *walkFailures, out, err);
    if (request.listFields)
        return listFieldsAndTell(run, request.byCount, *walkFailures, out, interrupts);
    if (request.share)
        return runShareAndTell(run, request, *walkFailures, out, err, interrupts);
    return runAndTell(run, request, *walkFailures, out, err, interrupts);
}

} // namespace corvane
