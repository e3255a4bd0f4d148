/*
 * Turns a command line into one extraction. The arguments are parsed and checked first, and bad
 * usage returns 2 before any folder is walked. The accepted values are then copied into a
 * CommandLineRun, the paths are expanded into its entries, and ExtractionRun gets that one object
 * both as its choices and as its view. Progress and errors share the error stream, so the object
 * remembers whether a progress line is open and ends it before other text is printed. Failures of
 * the walk and of the extraction are added up for the exit status.
 */
#include "app/extractcommand.h"

#include "engine/extraction.h"
#include "engine/paths.h"
#include "filelist/folders.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

namespace corvane {

namespace {

// The defaults named in this text are set separately by the options in runExtractCommand, so a
// changed default has to be changed in both places.
const char kUsage[] =
    "Usage: corvane-extract [--filter LIST] [--format text|rows|columns] [--per-file]\n"
    "                       [--output DIR] [--ext EXT] [--jobs N] [--timeout S] PATH...\n"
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
    "  --jobs N         how many ExifTool sessions read files side by side (default: one\n"
    "                   per processor core)\n"
    "  --timeout S      the longest one file may take, in seconds (default: 120; 0: no\n"
    "                   limit); a file that takes longer is reported as failed\n"
    "  --help           show this text\n"
    "\n"
    "Prints \"Done.\" and the filter fields found in no file on standard output, and every\n"
    "failure on standard error. Exit status: 0 after a run without failures, 1 after a run\n"
    "with failures, 2 on bad usage.\n";

// Line ends of message boxes shown on a terminal.
QByteArray terminalText(const QString& text)
{
    // The pairs go first: if lone carriage returns were replaced before them, "a\r\nb" would
    // become "a\n\nb", with an empty line too many.
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    return out.toLocal8Bit();
}

// Answers the run's questions from plain fields and prints what the run reports. The fields are
// filled in before ExtractionRun is given the object.
class CommandLineRun : public RunChoices, public RunView {
public:
    CommandLineRun(std::FILE* out, std::FILE* err, bool terminal)
        : m_out(out)
        , m_err(err)
        , m_terminal(terminal)
    {
    }

    // Kept in the order of the PATH arguments; a path named twice is entered twice.
    QStringList entries;
    QString filter;
    // Separate from the filter's text, so that an empty --filter can be told from none at all.
    bool filterGiven = false;
    bool perFile = false;
    bool columns = false;
    QString folder;
    int jobCount = 0;
    int timeLimit = 120;

    int itemCount() const override { return int(entries.size()); }
    QString itemText(int index) const override
    {
        // Items are counted from 1: with three entries, 1 to 3 are valid and 3 reads entries[2],
        // while 0 and 4 throw.
        if (index < 1 || index > entries.size())
            throw Failure(QStringLiteral("Index out of bounds"));
        return entries[index - 1];
    }
    QString filterText() const override { return filter; }
    bool filterTicked() const override { return filterGiven; }
    // This and oneFilePerInput() both derive from perFile, so exactly one of them is true.
    bool oneFileForAll() const override { return !perFile; }
    bool oneFilePerInput() const override { return perFile; }
    bool byColumn() const override { return columns; }
    QString outputFolder() const override { return folder; }
    int jobs() const override { return jobCount; }
    int timeLimitSeconds() const override { return timeLimit; }

    ProgressDisplay* progressBar() override { return nullptr; }
    void setBusy(bool) override { }
    // The closing call passes an index one past the count: after 5 files it is fileStarted(6, 5),
    // which shows "5 of 5 files done". m_lineOpen is set only on a terminal, so redirected output
    // gets no progress line here either.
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
        // An error may come in the middle of a run. Ending the line keeps its text off the
        // progress line, and the next fileStarted() opens a new one.
        endProgressLine();
        std::fputs(terminalText(text).constData(), m_err);
        std::fputs("\n\n", m_err);
        std::fflush(m_err);
    }
    void fileStarted(int index, int count) override
    {
        // Returning before m_lineOpen is set also keeps endProgressLine() from writing a stray
        // line break into a redirected error stream.
        if (!m_terminal)
            return;
        // Started by the first file, so the time spent walking folders does not lower the rate.
        if (!m_clock.isValid())
            m_clock.start();
        // Kept for showMessage(), which is not told the count.
        m_count = count;
        const double seconds = m_clock.elapsed() / 1000.0;
        // The file at index is only starting, so the ones before it are done. At index 11 of 30
        // after 5 seconds, 10 are done at 2.0 files/s, and (30 - 10) / 2 gives "10 s left". With
        // no time elapsed or nothing done the rate is 0 and the estimate is left out, which also
        // avoids dividing by zero.
        const int done = index - 1;
        const double rate = seconds > 0 ? done / seconds : 0;
        const QString left = rate > 0 && done < count ? QStringLiteral("%1 s left").arg(qRound((count - done) / rate)) : QString();
        // The carriage return writes over the previous line, and the trailing spaces cover up to
        // three characters left from a longer one.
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
    // Does nothing when no line is open, so callers need not check first.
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
    // The problem may quote what the user typed; as an argument to %s, a percent sign in it is
    // printed and not read as a format.
    std::fprintf(err, "corvane-extract: %s\n\n%s", problem.toLocal8Bit().constData(), kUsage);
    return 2;
}

} // namespace

int runExtractCommand(const QStringList& arguments, std::FILE* out, std::FILE* err, bool terminal)
{
    QCommandLineParser parser;
    // Makes "-filter" mean "--filter" instead of a row of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption filterOption(QStringLiteral("filter"), QString(), QStringLiteral("LIST"));
    const QCommandLineOption formatOption(QStringLiteral("format"), QString(), QStringLiteral("FORM"), QStringLiteral("text"));
    const QCommandLineOption perFileOption(QStringLiteral("per-file"));
    const QCommandLineOption outputOption(QStringLiteral("output"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption extOption(QStringLiteral("ext"), QString(), QStringLiteral("EXT"), QStringLiteral("*"));
    const QCommandLineOption jobsOption(QStringLiteral("jobs"), QString(), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption timeoutOption(QStringLiteral("timeout"), QString(), QStringLiteral("S"), QStringLiteral("120"));
    const QCommandLineOption helpOption(QStringLiteral("help"));
    parser.addOptions({ filterOption, formatOption, perFileOption, outputOption, extOption, jobsOption, timeoutOption, helpOption });
    // parse() only reports an error, where process() would print its own message and exit. It
    // takes the first argument as the program's name.
    if (!parser.parse(arguments))
        return usageError(err, parser.errorText());
    // Looked at after parsing has succeeded, so --help beside an unknown option is still bad
    // usage.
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

    // toInt() returns 0 on failure, and 0 is a valid value for both options, so only the flags
    // tell "abc" from "0".
    bool jobsOk = false, timeoutOk = false;
    const int jobs = parser.value(jobsOption).toInt(&jobsOk);
    const int timeout = parser.value(timeoutOption).toInt(&timeoutOk);
    if (!jobsOk || jobs < 0 || jobs > 256)
        return usageError(err, QStringLiteral("--jobs takes a number of sessions from 1 to 256 (0: one per core)"));
    if (!timeoutOk || timeout < 0)
        return usageError(err, QStringLiteral("--timeout takes a number of seconds"));

    CommandLineRun run(out, err, terminal);
    run.jobCount = jobs;
    run.timeLimit = timeout;
    run.filterGiven = parser.isSet(filterOption);
    run.filter = parser.value(filterOption);
    run.perFile = parser.isSet(perFileOption);
    run.columns = format == u"columns";
    run.folder = parser.isSet(outputOption) ? parser.value(outputOption) : QDir::currentPath();

    // Counted apart from the extraction's own failures, and added to them for the exit status.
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
    for (const QString& path : paths) {
        if (IsFolder(path)) {
            QString folder = path;
            // Trailing separators are cut so that exactly one can be put back; the size check
            // keeps a path made only of separators from becoming empty.
            while (folder.size() > 1 && folder.endsWith(kSeparator))
                folder.chop(1);
            QStringList set { folder + kSeparator };
            GetSubDirectories2016(set, true, &walkReporter);
            run.entries += fileAddingPass(set, QStringLiteral("*.") + ext);
        } else {
            // Taken without a check that the file exists.
            run.entries.append(path);
        }
    }

    ExtractionRun extraction(run, run);
    extraction.ExtractMeta(format != u"text", run.columns);
    // The sum is taken before the comparison: 0 extraction failures and 2 walk failures give exit
    // status 1.
    return extraction.failures() + walkFailures > 0 ? 1 : 0;
}

} // namespace corvane
