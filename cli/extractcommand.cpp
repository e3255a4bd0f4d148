#include "cli/extractcommand.h"

#include "corvane/version.h"

#include "engine/run/extractionrun.h"
#include "engine/base/interruptwatcher.h"
#include "engine/base/localtext.h"
#include "engine/exiftool/tool.h"
#include "engine/base/paths.h"
#include "engine/files/folders.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

namespace corvane {

namespace {

const char kUsage[] =
    "Usage: corvane-extract [--filter LIST] [--format text|rows|columns] [--per-file]\n"
    "                       [--output DIR] [--ext EXT] [--jobs N] [--timeout S] PATH...\n"
    "       corvane-extract --help | --version\n"
    "\n"
    "Extracts the metadata of every file with ExifTool and saves it as Corvane's window\n"
    "does with the same choices.\n"
    "\n"
    "  PATH             a file, added as given, or a folder, whose files of extension EXT\n"
    "                   are added from it and every folder below it\n"
    "  --filter LIST    keep only these fields, separated by commas\n"
    "                   (\"Megapixels,Image Size,Lens Model\")\n"
    "  --format FORM    text (default): a text file; rows: a workbook, one row per field;\n"
    "                   columns: a workbook, one row per file and one column per field\n"
    "  --per-file       one output file per input file (default: one for all,\n"
    "                   extraction.txt or extraction.xls)\n"
    "  --output DIR     the output folder (default: the current folder)\n"
    "  --ext EXT        the extension of the files taken from folders (default: *, all)\n"
    "  --jobs N         how many ExifTool sessions read files side by side, 1 to 64\n"
    "                   (default: one per processor core)\n"
    "  --timeout S      the longest one file may take, in seconds, up to 86400 (default:\n"
    "                   120; 0: no limit); a file that takes longer is reported as failed\n"
    "  --help           show this text\n"
    "  --version        show the version\n"
    "\n"
    "Prints \"Done.\", the filter fields found in no file and the files that could not be\n"
    "read on standard output, and every failure and unread file on standard error.\n"
    "Exit status: 0 when every file was read and written, 1 after a run with failures,\n"
    "unread files or nothing written, 2 on bad usage, 130, 143 or 129 when stopped by\n"
    "SIGINT, SIGTERM or SIGHUP (what was written until then stays whole).\n";

// Line ends of message boxes shown on a terminal.
QByteArray terminalText(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    return encodeLocal(out);
}

class CommandLineRun : public RunChoices, public RunView {
public:
    CommandLineRun(std::FILE* out, std::FILE* err, bool terminal)
        : m_out(out)
        , m_err(err)
        , m_terminal(terminal)
    {
    }

    QStringList entries;
    QString filter;
    bool filterGiven = false;
    bool perFile = false;
    bool columns = false;
    QString folder;
    int jobCount = 0;
    int timeLimit = 120;

    int itemCount() const override { return int(entries.size()); }
    QString itemText(int index) const override
    {
        if (index < 1 || index > entries.size())
            throw Failure(QStringLiteral("Index out of bounds"));
        return entries[index - 1];
    }
    QString filterText() const override { return filter; }
    bool filterTicked() const override { return filterGiven; }
    bool oneFileForAll() const override { return !perFile; }
    bool oneFilePerInput() const override { return perFile; }
    bool byColumn() const override { return columns; }
    QString outputFolder() const override { return folder; }
    int jobs() const override { return jobCount; }
    int timeLimitSeconds() const override { return timeLimit; }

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
        std::fprintf(m_err, "corvane-extract: could not read %s: %s\n", encodeLocal(path).constData(),
            encodeLocal(reason).constData());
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
    std::fprintf(err, "corvane-extract: %s\n\n%s", encodeLocal(problem).constData(), kUsage);
    return 2;
}

} // namespace

int runExtractCommand(const QStringList& arguments, std::FILE* out, std::FILE* err, bool terminal,
    InterruptWatcher* interrupts)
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
    parser.addOptions({ filterOption, formatOption, perFileOption, outputOption, extOption, jobsOption, timeoutOption,
        helpOption, versionOption });
    if (!parser.parse(arguments))
        return usageError(err, parser.errorText());
    if (parser.isSet(versionOption)) {
        std::fputs("corvane-extract " CORVANE_VERSION "\n", out);
        return 0;
    }
    if (parser.isSet(helpOption)) {
        std::fputs(kUsage, out);
        return 0;
    }
    const QString format = parser.value(formatOption);
    if (format != u"text" && format != u"rows" && format != u"columns")
        return usageError(err, QStringLiteral("unknown format \"%1\"").arg(format));
    const QStringList paths = parser.positionalArguments();
    if (paths.isEmpty())
        return usageError(err, QStringLiteral("no PATH given"));
    const QString ext = parser.value(extOption);
    if (ext.isEmpty())
        return usageError(err, QStringLiteral("--ext needs an extension"));

    if (parser.isSet(outputOption) && parser.value(outputOption).isEmpty())
        return usageError(err, QStringLiteral("--output needs a folder"));

    bool jobsOk = false, timeoutOk = false;
    const qint64 jobs = parser.value(jobsOption).toLongLong(&jobsOk);
    const qint64 timeout = parser.value(timeoutOption).toLongLong(&timeoutOk);
    // Without --jobs the run takes one session per core (0 to the run).
    if (!jobsOk || jobs < (parser.isSet(jobsOption) ? 1 : 0) || jobs > kMaxJobs)
        return usageError(err, QStringLiteral("--jobs takes a number of sessions from 1 to %1").arg(kMaxJobs));
    if (!timeoutOk || timeout < 0 || timeout > kMaxTimeLimitSeconds)
        return usageError(err,
            QStringLiteral("--timeout takes a number of seconds from 0 (no limit) to %1").arg(kMaxTimeLimitSeconds));

    CommandLineRun run(out, err, terminal);
    run.jobCount = int(jobs);
    run.timeLimit = int(timeout);
    run.filterGiven = parser.isSet(filterOption);
    run.filter = parser.value(filterOption);
    run.perFile = parser.isSet(perFileOption);
    run.columns = format == u"columns";
    run.folder = absolutePath(parser.isSet(outputOption) ? parser.value(outputOption) : QStringLiteral("."));

    int walkFailures = 0;
    struct Counting : ErrorReporter {
        CommandLineRun& run;
        int& count;
        Counting(CommandLineRun& r, int& c) : run(r), count(c) { }
        void reportError(const QString& text) override
        {
            ++count;
            run.reportError(text);
        }
    } walkReporter(run, walkFailures);
    const auto interrupted = [&] { return interrupts && interrupts->signalNumber() != 0; };
    // Every path is made absolute now, against the folder the command was started in:
    // the tool runs elsewhere.
    for (const QString& given : paths) {
        const QString path = absolutePath(given);
        if (IsFolder(path)) {
            QString folder = path;
            while (folder.size() > 1 && folder.endsWith(kSeparator))
                folder.chop(1);
            QStringList set { folder + kSeparator };
            FolderListings listings;
            collectSubfolders(set, true, &walkReporter, interrupted, &listings);
            run.entries += fileAddingPass(set, QStringLiteral("*.") + ext, &listings);
        } else if (FileExists(path)) {
            run.entries.append(path);
        } else {
            ++walkFailures;
            std::fprintf(err, "corvane-extract: %s: no such file or folder\n", encodeLocal(given).constData());
        }
        if (interrupted())
            return interrupts->exitStatus();
    }

    ExtractionRun extraction(run, run);
    QMetaObject::Connection stopOnSignal;
    if (interrupts)
        stopOnSignal = QObject::connect(interrupts, &InterruptWatcher::interrupted, [&extraction] { extraction.abort(); });
    extraction.runExtraction(format != u"text");
    QObject::disconnect(stopOnSignal);
    if (interrupted())
        return interrupts->exitStatus();
    if (extraction.outcome() == RunOutcome::NothingToDo) {
        std::fputs("corvane-extract: nothing was written.\n", err);
        return 1;
    }
    const bool clean = extraction.outcome() == RunOutcome::Completed && extraction.failures() + walkFailures == 0
        && extraction.unreadFiles().isEmpty();
    return clean ? 0 : 1;
}

} // namespace corvane
