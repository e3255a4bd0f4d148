/*
 * Turns the command line into a Request that carries either an exit status already decided or a
 * mode with checked values. parseArguments matches the words against the CommandOptions table,
 * answers the informational options at once, then runs two checks in a fixed order: modeProblem
 * settles the mode, the output form and the source of the list, and valueProblem builds on these
 * to fill the paths and the RunOptions. Both return a message, empty when nothing is wrong, and
 * write to the Request as they go, so its other fields count only while `answered` is empty.
 */
#include "cli/request.h"

#include "cli/terminaltext.h"
#include "cli/terminalview.h"
#include "corvane/version.h"
#include "engine/exiftool/tooldeployment.h"
#include "engine/base/fileoperations.h"
#include "engine/exiftool/toolrunner.h"
#include "engine/run/runsessions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace corvane {

namespace {

// The usage text; FORMS and FORM_LIST stand for what outputForms() lists.
const char kUsage[] =
    "Usage: corvane-extract [--filter LIST] [--format FORMS]\n"
    "                       [--per-file] [--output DIR] [--ext EXT] [--jobs N] [--timeout S]\n"
    "                       [--reports STORE] [--reread] PATH... | --files-from LIST [-0]\n"
    "       corvane-extract --shard K/N [--filter LIST] [--output DIR] [--ext EXT] [--jobs N]\n"
    "                       [--timeout S] PATH... | --files-from LIST [-0]\n"
    "       corvane-extract --merge [--format FORM] [--per-file] [--output DIR] SHARE...\n"
    "       corvane-extract --list-files [-0] [--ext EXT] PATH... > LIST\n"
    "       corvane-extract --list-fields [--sort appearance|count] [--ext EXT] [--jobs N]\n"
    "                       [--timeout S] PATH...\n"
    "       corvane-extract --help | --version | --list-formats\n"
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
    "  --format FORM    what to write (default: text):\n"
    "FORM_LIST"
    "  --per-file       one output file per input file (default: one for all,\n"
    "                   extraction.txt, extraction.xls, ...)\n"
    "  --output DIR     the output folder (default: the current folder)\n"
    "  --ext EXT        the extension of the files taken from folders (default: *, all)\n"
    "  --jobs N         how many ExifTool sessions read files side by side, 1 to 64\n"
    "                   (default: one per processor core)\n"
    "  --reports STORE  the store of reports kept by earlier runs, which a run takes\n"
    "                   instead of reading a file that has not changed (default:\n"
    "                   ~/.cache/corvane/reports.sqlite; none: no store)\n"
    "  --reread         read every file, and keep its report anew\n"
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
    "  --list-formats   print each output form, a tab and what it writes\n"
    "  --help           show this text\n"
    "  --version        show the version, and which ExifTool runs and how\n"
    "\n"
    "Prints \"Done.\", the filter fields found in no file and the files that could not be\n"
    "read on standard output, and every failure and unread file on standard error.\n"
    "Exit status: 0 when every file was read and written, 1 after a run with failures,\n"
    "unread files or nothing written, 2 on bad usage, 130, 143 or 129 when stopped by\n"
    "SIGINT, SIGTERM or SIGHUP (what was written until then stays whole).\n";

// The options corvane-extract takes.
struct CommandOptions {
    // The last argument, where there are four, is the default: value() returns it when the option
    // is absent, while isSet() stays false. The checks below use that difference to tell a typed
    // `--format text` from no --format at all.
    const QCommandLineOption filterOption { QStringLiteral("filter"), QString(), QStringLiteral("LIST") };
    const QCommandLineOption formatOption { QStringLiteral("format"), QString(), QStringLiteral("FORM"), QStringLiteral("text") };
    const QCommandLineOption perFileOption { QStringLiteral("per-file") };
    const QCommandLineOption outputOption { QStringLiteral("output"), QString(), QStringLiteral("DIR") };
    const QCommandLineOption extOption { QStringLiteral("ext"), QString(), QStringLiteral("EXT"), QStringLiteral("*") };
    // The default 0 reaches the run as "one session per core"; valueProblem refuses a 0 that was
    // typed.
    const QCommandLineOption jobsOption { QStringLiteral("jobs"), QString(), QStringLiteral("N"), QStringLiteral("0") };
    const QCommandLineOption timeoutOption { QStringLiteral("timeout"), QString(), QStringLiteral("S"), QStringLiteral("120") };
    const QCommandLineOption helpOption { QStringLiteral("help") };
    const QCommandLineOption versionOption { QStringLiteral("version") };
    const QCommandLineOption listFormatsOption { QStringLiteral("list-formats") };
    const QCommandLineOption listFieldsOption { QStringLiteral("list-fields") };
    const QCommandLineOption sortOption { QStringLiteral("sort"), QString(), QStringLiteral("ORDER"), QStringLiteral("appearance") };
    const QCommandLineOption shardOption { QStringLiteral("shard"), QString(), QStringLiteral("K/N") };
    const QCommandLineOption mergeOption { QStringLiteral("merge") };
    const QCommandLineOption listFilesOption { QStringLiteral("list-files") };
    const QCommandLineOption filesFromOption { QStringLiteral("files-from"), QString(), QStringLiteral("LIST") };
    // Both names belong to one option, so isSet() answers for -0 and --null alike.
    const QCommandLineOption nullOption { QStringList { QStringLiteral("0"), QStringLiteral("null") } };
    // Has no default, so an absent --reports reads as an empty string, which valueProblem hands on
    // unchanged.
    const QCommandLineOption reportsOption { QStringLiteral("reports"), QString(), QStringLiteral("STORE") };
    const QCommandLineOption rereadOption { QStringLiteral("reread") };

    QList<QCommandLineOption> all() const
    {
        // An option left out of this list would be unknown to the parser, and using it would end
        // as a usage error.
        return { filterOption, formatOption, perFileOption, outputOption, extOption, jobsOption, timeoutOption,
            helpOption, versionOption, listFormatsOption, listFieldsOption, sortOption, shardOption, mergeOption, listFilesOption,
            filesFromOption, nullOption, reportsOption, rereadOption };
    }
};

// The usage text, with the output forms of the table.
QByteArray usageText()
{
    QStringList names;
    // The longest name sets the column width, so that the summaries line up: beside a name of 10
    // characters, one of 4 gets 6 spaces of padding before the two that separate the columns.
    qsizetype width = 0;
    for (const OutputFormRow& row : outputForms()) {
        names.append(row.name.toString());
        width = std::max(width, row.name.size());
    }
    // Each row ends in its own line break, which is why the FORM_LIST placeholder in kUsage has
    // none after it.
    QString list;
    for (const OutputFormRow& row : outputForms())
        list += QStringLiteral("                     %1  %2\n").arg(row.name.toString().leftJustified(width), row.summary.toString());
    QString usage = QString::fromUtf8(kUsage);
    // The placeholders do not overlap: "FORMS" occurs neither in "FORM_LIST" nor in the plain
    // "FORM" of the merge line. The match is case-sensitive, so --list-formats stays as it is.
    usage.replace(QStringLiteral("FORM_LIST"), list);
    usage.replace(QStringLiteral("FORMS"), names.join(u'|'));
    return usage.toUtf8();
}

// The mode the options ask for, and the options that go with it: what is wrong with
// them, or nothing.
QString modeProblem(const QCommandLineParser& parser, const CommandOptions& o, Request& request)
{
    // The first problem found is the one returned, so the order of the checks decides which
    // message a user sees when several options clash.
    const bool listFields = parser.isSet(o.listFieldsOption);
    const QString sort = parser.value(o.sortOption);
    // An absent --sort yields the default and passes here. The check after next then refuses a
    // typed --sort without --list-fields, even `--sort appearance`.
    if (sort != u"appearance" && sort != u"count")
        return QStringLiteral("--sort takes appearance or count");
    request.byCount = sort == u"count";
    if (parser.isSet(o.sortOption) && !listFields)
        return QStringLiteral("--sort goes with --list-fields");
    if (listFields) {
        // --shard, --merge and --list-files are missing here because their own blocks below refuse
        // --list-fields.
        for (const QCommandLineOption* option : { &o.filterOption, &o.formatOption, &o.perFileOption, &o.outputOption }) {
            if (parser.isSet(*option))
                return QStringLiteral("--list-fields writes nothing: --%1 does not go with it").arg(option->names().first());
        }
    }
    const bool listFiles = parser.isSet(o.listFilesOption);
    request.filesFrom = parser.value(o.filesFromOption);
    request.nulSeparated = parser.isSet(o.nullOption);
    // From here on an empty filesFrom means that the files come from the PATHs, so a typed but
    // empty LIST has to be refused or it would pass for an option not given.
    if (parser.isSet(o.filesFromOption) && request.filesFrom.isEmpty())
        return QStringLiteral("--files-from needs a list (\"-\" for standard input)");
    if (request.nulSeparated && !listFiles && request.filesFrom.isEmpty())
        return QStringLiteral("-0 goes with --list-files or --files-from");
    if (listFiles) {
        // --ext stays allowed, since it decides which files of a folder get into the list.
        for (const QCommandLineOption* option : { &o.filterOption, &o.formatOption, &o.perFileOption, &o.outputOption, &o.shardOption,
                 &o.mergeOption, &o.listFieldsOption, &o.filesFromOption, &o.jobsOption, &o.timeoutOption }) {
            if (parser.isSet(*option))
                return QStringLiteral("--list-files writes only the list: --%1 does not go with it").arg(option->names().last());
        }
    }
    const bool merge = parser.isSet(o.mergeOption);
    if (merge) {
        // The shares arrive as positional arguments, so options that pick files or govern how they
        // are read have nothing to act on.
        for (const QCommandLineOption* option : { &o.shardOption, &o.listFieldsOption, &o.extOption, &o.jobsOption, &o.timeoutOption,
                 &o.filesFromOption, &o.reportsOption, &o.rereadOption }) {
            if (parser.isSet(*option))
                return QStringLiteral("--merge reads no file: --%1 does not go with it").arg(option->names().first());
        }
    }
    if (parser.isSet(o.shardOption)) {
        // parseShare gives nothing for a malformed K/N. Past this block a set `share` therefore
        // also means that --shard was given and understood, which the choices of format and mode
        // below rely on.
        request.share = parseShare(parser.value(o.shardOption));
        if (!request.share)
            return QStringLiteral("--shard takes K/N, the K-th of N shares (1 <= K <= N)");
        // The form is fixed but may still be named: `--shard 2/5 --format jsonl` passes, `--shard
        // 2/5 --format text` does not.
        if (parser.isSet(o.formatOption) && parser.value(o.formatOption) != u"jsonl")
            return QStringLiteral("--shard writes JSON Lines: merge the shares for another format");
        for (const QCommandLineOption* option : { &o.perFileOption, &o.listFieldsOption }) {
            if (parser.isSet(*option))
                return QStringLiteral("--shard writes one file: --%1 does not go with it").arg(option->names().first());
        }
    }
    // Without this choice a share would fall back on the --format default, text.
    const QString format = request.share ? QStringLiteral("jsonl") : parser.value(o.formatOption);
    const OutputFormRow* form = outputFormNamed(format);
    if (!form)
        return QStringLiteral("unknown format \"%1\"").arg(format);
    request.form = form->form;
    // The form's own table row decides this, so the check holds for whatever forms outputForms()
    // lists.
    if (!form->perFile && parser.isSet(o.perFileOption))
        return QStringLiteral("--format %1 writes one output for all files: --per-file does not go with it").arg(format);
    // At most one of the four conditions is true: --list-files refuses the other three, --merge
    // refuses --shard and --list-fields, and --shard refuses --list-fields. The order of the tests
    // therefore decides nothing, and a new mode needs refusals of the same kind to keep it so.
    request.mode = listFiles ? Mode::ListFiles
        : listFields         ? Mode::ListFields
        : merge              ? Mode::Merge
        : request.share      ? Mode::Share
                             : Mode::Run;
    return {};
}

// The paths and the values of the options: what is wrong with them, or nothing.
QString valueProblem(const QCommandLineParser& parser, const CommandOptions& o, Request& request)
{
    // Reads filesFrom and mode as modeProblem left them, so it has to run after that function has
    // succeeded.
    request.paths = parser.positionalArguments();
    if (!request.filesFrom.isEmpty() && !request.paths.isEmpty())
        return QStringLiteral("--files-from reads the files from LIST: give no PATH with it");
    // Asked with isSet(), because value() gives "*" even when no --ext was typed.
    if (!request.filesFrom.isEmpty() && parser.isSet(o.extOption))
        return QStringLiteral("--files-from takes each file as listed: --ext does not go with it");
    // A merge cannot arrive here with a list file, as modeProblem refuses --files-from with it;
    // the positional arguments are its only source of shares.
    if (request.paths.isEmpty() && request.filesFrom.isEmpty())
        return request.mode == Mode::Merge ? QStringLiteral("no SHARE given") : QStringLiteral("no PATH given");
    request.extension = parser.value(o.extOption);
    if (request.extension.isEmpty())
        return QStringLiteral("--ext needs an extension");
    // Further down an empty value stands for an absent --reports, so a typed empty one must be
    // caught here.
    if (parser.isSet(o.reportsOption) && parser.value(o.reportsOption).isEmpty())
        return QStringLiteral("--reports needs a store, or none");
    if (parser.isSet(o.outputOption) && parser.value(o.outputOption).isEmpty())
        return QStringLiteral("--output needs a folder");
    bool jobsOk = false, timeoutOk = false;
    // toLongLong gives 0 for text that is no number, and 0 has a meaning for both settings, so the
    // flags are needed to tell `--timeout abc` from `--timeout 0`. Reading 64 bits lets the range
    // checks see a large number before it is narrowed to int.
    const qint64 jobs = parser.value(o.jobsOption).toLongLong(&jobsOk);
    const qint64 timeout = parser.value(o.timeoutOption).toLongLong(&timeoutOk);
    // Without --jobs the run takes one session per core (0 to the run).
    if (!jobsOk || !isValidJobCount(jobs) || (parser.isSet(o.jobsOption) && jobs == 0))
        return QStringLiteral("--jobs takes a number of sessions from 1 to %1").arg(kMaxJobs);
    if (!timeoutOk || !isValidTimeLimit(timeout))
        return QStringLiteral("--timeout takes a number of seconds from 0 (no limit) to %1").arg(kMaxTimeLimitSeconds);

    RunOptions& options = request.options;
    // Both range checks have passed by now, so narrowing to int keeps the values.
    options.jobs = int(jobs);
    options.timeLimitSeconds = int(timeout);
    // Kept apart from the text, so that an empty filter that was asked for differs from no filter.
    options.filterTicked = parser.isSet(o.filterOption);
    options.filter = parser.value(o.filterOption);
    options.perFile = parser.isSet(o.perFileOption);
    // Resolved now, so that a later change of the working directory cannot move the output.
    options.folder = absolutePath(parser.isSet(o.outputOption) ? parser.value(o.outputOption) : QStringLiteral("."));
    const QString reports = parser.value(o.reportsOption);
    // Empty (option absent) and "none" are passed on as words: absolutePath would turn "none" into
    // a file name in the current folder. A store that is really called none can be given as
    // `./none`.
    options.reports = reports.isEmpty() || reports == u"none" ? reports : absolutePath(reports);
    options.reread = parser.isSet(o.rereadOption);
    return {};
}

} // namespace

int usageError(TerminalView& view, const QString& problem)
{
    // tell() ends the problem's line itself, so the line break in front leaves one empty line
    // before the usage text.
    view.tell(problem, '\n' + usageText());
    return 2;
}

Request parseArguments(const QStringList& arguments, TerminalView& view)
{
    QCommandLineParser parser;
    // Makes `-ext jpg` mean `--ext jpg`; by default Qt would read it as the short options e, x and
    // t.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const CommandOptions o;
    parser.addOptions(o.all());
    Request request;
    // parse() only returns false on an error, where QCommandLineParser::process() would print a
    // message and end the program. The wording and the exit status thus stay with usageError.
    if (!parser.parse(arguments)) {
        request.answered = usageError(view, parser.errorText());
        return request;
    }
    // The informational options are answered in this order and before the checks, so `--help
    // --version` prints the version, and `--help --sort x` prints the help with status 0. An
    // unknown option has already failed in parse().
    if (parser.isSet(o.versionOption)) {
        view.print("corvane-extract " CORVANE_VERSION "\n" + terminalItem(describeExifTool()) + '\n');
        request.answered = 0;
        return request;
    }
    if (parser.isSet(o.listFormatsOption)) {
        for (const OutputFormRow& row : outputForms())
            view.print(row.name.toUtf8() + '\t' + row.summary.toUtf8() + '\n');
        request.answered = 0;
        return request;
    }
    if (parser.isSet(o.helpOption)) {
        view.print(usageText());
        request.answered = 0;
        return request;
    }
    QString problem = modeProblem(parser, o, request);
    if (problem.isEmpty())
        problem = valueProblem(parser, o, request);
    // Without a problem `answered` stays empty, which tells the caller to carry out the mode.
    if (!problem.isEmpty())
        request.answered = usageError(view, problem);
    return request;
}

} // namespace corvane
