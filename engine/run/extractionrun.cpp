#include "engine/run/extractionrun.h"

#include "engine/base/localtext.h"
#include "engine/base/outputlock.h"
#include "engine/base/paths.h"
#include "engine/run/fieldfilter.h"
#include "engine/exiftool/reportpool.h"
#include "engine/base/textfiles.h"
#include "engine/exiftool/tool.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

namespace corvane {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Makes the folder of an output file, with its parents, when it is missing.
void ensureFolderOf(const QString& path)
{
    const QString folder = QFileInfo(path).path();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw Failure(QStringLiteral("Cannot create the output folder %1").arg(folder));
}

QString numbered(const QString& path, int n)
{
    const QString name = fileNameOf(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    const qsizetype at = dot > 0 ? path.size() - name.size() + dot : path.size();
    return path.left(at) + QStringLiteral(" (%1)").arg(n) + path.mid(at);
}

// Saves the active workbook; when something at its name is in the way, under numbered
// names without extension (the workbook adds its own), a bounded number of times. A
// numbered name where a file already stands, in either format, is passed over: it would
// replace that file. A failure no other name can mend (a full disk, a cell the format
// cannot hold) is not tried again.
void saveWorkbook(SpreadsheetApplication& app, const QString& name)
{
    try {
        app.activeWorkbook().saveAs(name);
        return;
    } catch (const Failure& first) {
        if (first.kind() != Failure::Kind::NameInUse)
            throw;
        constexpr int kRetries = 20;
        int tries = 0;
        for (int n = 1; tries < kRetries && n < 100000; ++n) {
            const QString candidate = stripExtension(name) + QString::number(n);
            if (fileExists(candidate + QStringLiteral(".xls")) || fileExists(candidate + QStringLiteral(".xlsx"))
                || fileExists(candidate))
                continue;
            ++tries;
            try {
                app.activeWorkbook().saveAs(candidate);
                return;
            } catch (const Failure& again) {
                if (again.kind() == Failure::Kind::NoRoom)
                    throw;
            }
        }
        throw Failure(first.description(), first.kind());
    }
}

// Where each field of the one-workbook column layout goes: row 1 names every field in
// the order first seen, and the k-th occurrence of a name in a file goes under the
// k-th column of that name.
class ColumnHeader {
public:
    void startFile() { m_seen.clear(); }
    int columnFor(const QString& name)
    {
        const int occurrence = ++m_seen[name];
        int found = 0;
        for (qsizetype c = 0; c < m_names.size(); ++c) {
            if (m_names[c] == name && ++found == occurrence)
                return int(c) + 2;
        }
        m_names.append(name);
        return int(m_names.size()) + 1;
    }

private:
    QStringList m_names;
    QHash<QString, int> m_seen;
};

} // namespace

namespace {

// A JSON string: quotes, backslashes and control characters escaped, a byte that is
// not UTF-8 (a lone surrogate U+DC80..U+DCFF here) as its \udcXX escape.
QString jsonString(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"' || u == u'\\') {
            out += u'\\';
            out += c;
        } else if (u < 0x20 || QChar::isSurrogate(u)) {
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out + u'"';
}

} // namespace

QString reportLine(const QString& name, const QString& value)
{
    return name.leftJustified(32) + QStringLiteral(": ") + value;
}

QString jsonLine(const QString& file, bool read, const QString& reason, const QList<KeptLine>& fields)
{
    QString line = QStringLiteral("{\"file\": ") + jsonString(file);
    if (!read)
        return line + QStringLiteral(", \"read\": false, \"reason\": ") + jsonString(reason) + u'}';
    line += QStringLiteral(", \"read\": true, \"fields\": [");
    for (qsizetype k = 0; k < fields.size(); ++k) {
        if (k > 0)
            line += QStringLiteral(", ");
        const QString name = trimSpaces(fields[k].name);
        line += u'[' + jsonString(name) + QStringLiteral(", ") + jsonString(fields[k].value);
        if (fields[k].line != reportLine(name, fields[k].value))
            line += QStringLiteral(", ") + jsonString(fields[k].line);
        line += u']';
    }
    return line + QStringLiteral("]}");
}

std::unique_ptr<ReportPool> makeReportPool(const ToolDeployment& deployment, const RunChoices& choices)
{
    const int jobs = std::clamp(choices.jobs() > 0 ? choices.jobs() : QThread::idealThreadCount(), 1, kMaxJobs);
    const int seconds = std::clamp(choices.timeLimitSeconds(), 0, kMaxTimeLimitSeconds);
    return std::make_unique<ReportPool>(deployment, jobs, seconds * 1000);
}

QString failureReason(const QString& failure, const QString& path)
{
    return QString(failure).replace(toolArgumentPath(path), QStringLiteral("it"));
}

QString unreadParagraph(const QList<QPair<QString, QString>>& unread)
{
    if (unread.isEmpty())
        return {};
    constexpr qsizetype kNamed = 20;
    QString text = QStringLiteral("\r\n\r\nThese file(s) could not be read:");
    for (qsizetype k = 0; k < unread.size() && k < kNamed; ++k)
        text += kCrLf + unread[k].first + QStringLiteral(" (") + unread[k].second + u')';
    if (unread.size() > kNamed)
        text += kCrLf + QStringLiteral("and %1 more").arg(unread.size() - kNamed);
    return text;
}

QString OutputNames::resolve(const QString& path, const QString& input)
{
    const QString key = path + QChar(u'\0') + input;
    const auto known = m_resolved.constFind(key);
    if (known != m_resolved.constEnd())
        return *known;
    QString candidate = path;
    for (int n = 2; m_taken.contains(candidate); ++n)
        candidate = numbered(path, n);
    m_taken.insert(candidate);
    m_resolved.insert(key, candidate);
    return candidate;
}

QString perFileOutputPath(const QString& folder, const QString& input, const QString& extension)
{
    const QString fileName = fileNameOf(input);
    const QString base = fileName.contains(u'.') ? fileNameOf(stripExtension(input)) + extensionOf(input) : fileName;
    return collapseSeparators(folder + kSeparator + base + QStringLiteral("_Metadata") + extension);
}

// One run over the list: the state its steps share, and the steps, each numbered as
// the error reports name it.
class ExtractionRun::Pass {
public:
    Pass(ExtractionRun& run, bool spreadsheet);
    void run();

private:
    // The run's steps, in order.
    bool thereIsWork();
    bool setUpOutputs();
    bool readEachFile();
    bool readFile(int i, int rounds);
    void endAborted();
    bool finishOutputs();
    void tellTheOutcome();

    // Within one file.
    bool openOwnOutput(const QString& name);
    void writeHeading(const QString& name);
    void readAndKeep(int i, int rounds, const QString& name, bool perInput, QString& toolFailure);
    void keepInSheet(const KeptLine& kept, bool perInput);
    void writeLines(int i, const QString& name);

    // The ways a run ends, and what the steps share.
    void stop();
    void finish();
    void releaseOutputs();
    void resetBar();
    void saveAndClose(const QString& path);
    template <typename Write>
    void noteRoomOf(Write&& write);
    SpreadsheetApplication& app();
    bool filterActive() const { return !m_choices.filterText().isEmpty() && m_choices.filterTicked(); }
    bool aborted() const { return m_run.m_aborted; }

    ExtractionRun& m_run;
    RunChoices& m_choices;
    RunView& m_view;
    const bool m_spreadsheet;
    const bool m_jsonLines;
    const bool m_csv;
    CountingReporter m_reporter;
    Procedure m_proc;
    ProgressDisplay* m_bar;

    std::unique_ptr<SpreadsheetApplication> m_application;
    QStringList m_largerFormat; // workbooks saved as .xlsx
    QStringList m_otherName;    // workbooks saved under a numbered name
    FieldFilter m_filter { QString() };
    QString m_extension;
    QString m_outputPath;
    bool m_columnLayout = false;
    int m_row = 1;
    int m_column = 1;
    ColumnHeader m_header;
    OutputNames m_outputNames;
    QString m_body;
    // The current file, for JSON Lines: whether it was read, why not, its fields.
    bool m_fileRead = false;
    QString m_fileReason;
    QList<KeptLine> m_fileFields;
    OutputFile m_textOutput; // the one text output for all inputs, written through one handle
    std::unique_ptr<OutputLock> m_runLock;    // the one output for all inputs
    std::unique_ptr<OutputLock> m_outputLock; // the current input's own output
    // A write that failed for want of room (a full disk, a quota, a read-only file
    // system) ends the run: every later write would fail the same way.
    bool m_outOfRoom = false;
    // The one text output for all inputs is put in place when it is finished, or when
    // the run is ended from outside with files done; a write that failed leaves a gap in
    // it, so it is never put in place after one.
    bool m_textOutputBroken = false;
};

ExtractionRun::Pass::Pass(ExtractionRun& run, bool spreadsheet)
    : m_run(run)
    , m_choices(run.m_choices)
    , m_view(run.m_view)
    , m_spreadsheet(spreadsheet)
    , m_jsonLines(!spreadsheet && run.m_jsonLines)
    , m_csv(spreadsheet && run.m_csv)
    , m_reporter(run.m_view, run.m_failures)
    , m_proc(QString::fromUtf16(location::extractMeta), &m_reporter)
    , m_bar(run.m_view.progressBar())
{
    if (!m_run.m_givenSource)
        m_run.m_deployment = std::make_unique<ToolDeployment>(m_run.m_exiftool);
}

void ExtractionRun::Pass::run()
{
    if (!thereIsWork()) {
        m_run.m_outcome = RunOutcome::NothingToDo;
        finish();
        return;
    }
    if (!setUpOutputs()) {
        stop();
        return;
    }
    if (!readEachFile())
        return; // stopped
    if (aborted()) {
        endAborted();
        return;
    }
    if (!finishOutputs()) {
        stop();
        return;
    }
    // Every output is in place: another run may take them while the message is shown.
    releaseOutputs();
    tellTheOutcome();
    finish();
}

bool ExtractionRun::Pass::thereIsWork()
{
    if (m_proc.test(100, [&] { return m_choices.itemCount() == 0; })) {
        m_proc.guard([&] { m_view.showMessage(QStringLiteral("No files added.")); });
        return false;
    }
    if (m_proc.test(102, [&] { return m_choices.filterTicked() && m_choices.filterText().isEmpty(); })) {
        m_proc.guard([&] {
            m_view.showMessage(QStringLiteral("No filters added."));
            m_choices.focusFilter();
        });
        return false;
    }
    return true;
}

// The tool's copy and sessions, the filter, the workbook, and the one output for all
// inputs. False when the run cannot go on: no tool, or an output another run holds.
bool ExtractionRun::Pass::setUpOutputs()
{
    m_proc.step(104, [&] { m_view.setBusy(true); });
    if (m_run.m_givenSource) {
        m_run.m_pool = std::move(m_run.m_givenSource);
    } else {
        if (!m_proc.step(106, [&] { m_run.m_deployment->deploy(); }))
            return false;
        m_run.m_pool = makeReportPool(*m_run.m_deployment, m_choices);
    }
    m_proc.step(108, [&] { m_filter = FieldFilter(m_choices.filterText()); });
    m_extension = m_csv          ? QStringLiteral(".csv")
        : m_spreadsheet          ? QStringLiteral(".xls")
        : m_jsonLines            ? QStringLiteral(".jsonl")
                                 : QStringLiteral(".txt");
    m_proc.step(112, [&] {
        if (m_spreadsheet) {
            m_application = m_run.m_spreadsheets();
            m_application->addWorkbook().setCsv(m_csv);
        }
    });
    // The one failure this step can meet is an output that another run is writing.
    const bool outputFree = m_proc.step(114, [&] {
        if (m_choices.oneFileForAll()) {
            if (m_spreadsheet)
                m_row = 1;
            m_outputPath = collapseSeparators(m_choices.outputFolder() + u'/' + m_run.m_outputName + m_extension);
            m_run.m_oneWorkbookForAll = m_spreadsheet;
            // The earlier output stays until this one takes its place.
            m_runLock = OutputLock::acquire(m_outputPath);
        }
    });
    if (!outputFree)
        return false;
    m_proc.step(116, [&] {
        m_columnLayout = (m_choices.oneFileForAll() && m_spreadsheet && filterActive()) || m_choices.byColumn() || m_csv;
        // One workbook for all files by column names each row in its "File" column.
        if (m_spreadsheet && m_columnLayout && m_choices.oneFileForAll()) {
            app().activeWorkbook().setRepeatedColumns(1);
            app().activeWorkbook().setHeaderRow(true);
        }
    });
    return true;
}

// False when the run was stopped; it may also have been ended from outside.
bool ExtractionRun::Pass::readEachFile()
{
    const int rounds = m_choices.itemCount();
    for (int i = 1; i <= rounds && !aborted(); ++i) {
        if (!readFile(i, rounds))
            return false;
    }
    return true;
}

bool ExtractionRun::Pass::readFile(int i, int rounds)
{
    QString name;
    m_proc.step(118, [&] { name = m_choices.itemText(i); });
    m_proc.step(120, [&] {
        const int count = m_choices.itemCount();
        if (count == 0)
            throw Failure(QStringLiteral("Division by zero"));
        if (m_bar)
            m_bar->setValue(int(qint64(i) * 100 / count));
    });
    m_proc.step(122, [&] {
        if (m_bar)
            m_bar->setText(QStringLiteral("Processing: ") + fileNameOf(name));
        m_view.fileStarted(i, rounds);
    });
    m_proc.step(124, [&] {
        yieldToWindowSystem();
        m_view.setBusy(true);
        m_body.clear();
        m_fileRead = false;
        m_fileReason.clear();
        m_fileFields.clear();
    });
    if (aborted())
        return true;
    const bool perInput = m_proc.test(126, [&] { return m_choices.oneFilePerInput(); });
    if (perInput) {
        if (!openOwnOutput(name)) {
            stop();
            return false;
        }
    } else if (m_proc.test(132, [&] { return m_choices.oneFileForAll(); })) {
        writeHeading(name);
    }
    QString toolFailure;
    m_proc.step(136, [&] { readAndKeep(i, rounds, name, perInput, toolFailure); });
    if (!toolFailure.isEmpty()) {
        stop();
        return false;
    }
    if (aborted())
        return true;
    m_proc.step(138, [&] {
        if (m_run.m_deployment)
            removeFile(m_run.m_deployment->reportPath());
    });
    writeLines(i, name);
    if (m_outOfRoom || m_textOutputBroken) {
        stop();
        return false;
    }
    m_proc.step(144, [&] { yieldToWindowSystem(); });
    return true;
}

// The input's own output: a new workbook, and its name held against other runs. False
// when another run is writing it.
bool ExtractionRun::Pass::openOwnOutput(const QString& name)
{
    m_proc.step(128, [&] {
        if (m_spreadsheet) {
            app().addWorkbook().setCsv(m_csv);
            m_row = 1;
            if (m_columnLayout) {
                m_column = 1;
                app().activeWorkbook().setHeaderRow(true);
            }
        }
    });
    return m_proc.step(130, [&] {
        m_outputPath = m_outputNames.resolve(perFileOutputPath(m_choices.outputFolder(), name, m_extension), name);
        m_outputLock.reset();
        m_outputLock = OutputLock::acquire(m_outputPath);
    });
}

// The input's heading in the one output for all inputs.
void ExtractionRun::Pass::writeHeading(const QString& name)
{
    m_proc.step(134, [&] {
        // (JSON Lines name the file in its own line)
        if (!m_jsonLines)
            m_body = QStringLiteral("File: ") + name + kCrLf;
        if (!m_spreadsheet)
            return;
        Worksheet& sheet = app().activeSheet();
        if (m_columnLayout) {
            m_column = 1;
            sheet.setCell(1, 1, QStringLiteral("File"));
            sheet.setHorizontalAlignment(1, 1, xlLeft);
            sheet.setCell(m_row + 1, 1, displayText(name));
            sheet.setHorizontalAlignment(m_row + 1, 1, xlLeft);
            m_column = 2;
        } else {
            sheet.setCell(m_row, 1, QStringLiteral("File: ") + displayText(name));
            sheet.setHorizontalAlignment(m_row, 1, xlLeft);
            m_row = m_row + 1;
        }
    });
}

// Takes the file's report from the pool and keeps the lines that pass the filter, in
// the sheet and in the text body. A tool that cannot run at all is named in
// `toolFailure`; a file that took too long throws.
void ExtractionRun::Pass::readAndKeep(int i, int rounds, const QString& name, bool perInput, QString& toolFailure)
{
    m_run.m_pool->prefetch(i, rounds, [&](int k) {
        try {
            return m_choices.itemText(k);
        } catch (const Failure&) {
            return QString();
        }
    });
    const FileReport report = m_run.m_pool->take(i, name, m_bar, m_choices.itemCount());
    if (m_run.m_pool->interrupted())
        m_run.m_aborted = true;
    if (aborted())
        return;
    if (!report.toolFailure.isEmpty()) {
        toolFailure = report.toolFailure;
        throw Failure(toolFailure);
    }
    ++m_run.m_filesDone;
    if (!report.failure.isEmpty()) {
        // Reported now, and named again at the end with the files not read.
        m_fileReason = failureReason(report.failure, name);
        m_run.m_unread.append({ name, m_fileReason });
        throw Failure(report.failure);
    }
    if (!report.unread.isEmpty()) {
        m_fileReason = report.unread;
        m_run.m_unread.append({ name, report.unread });
        m_view.fileNotRead(name, report.unread);
        return;
    }
    if (!report.present)
        return;
    m_header.startFile();
    m_filter.startFile();
    ++m_run.m_filesRead;
    m_fileRead = true;
    KeptLine kept;
    for (qsizetype k = 1; k < report.lines.size(); ++k) {
        if (!m_filter.keep(report.lines[k], filterActive(), &kept))
            continue;
        if (m_spreadsheet)
            keepInSheet(kept, perInput);
        if (m_jsonLines)
            m_fileFields.append(kept);
        else
            m_body += kept.line + kCrLf;
    }
}

void ExtractionRun::Pass::keepInSheet(const KeptLine& kept, bool perInput)
{
    Worksheet& sheet = app().activeSheet();
    const QString cellName = displayText(kept.name);
    const QString cellValue = displayText(kept.value);
    if (m_columnLayout) {
        const bool oneForAll = !perInput;
        const int at = oneForAll ? m_header.columnFor(cellName) : m_column;
        sheet.setCell(1, at, cellName);
        sheet.setHorizontalAlignment(1, at, xlLeft);
        sheet.setCell(m_row + 1, at, cellValue);
        sheet.setHorizontalAlignment(m_row + 1, at, xlLeft);
        m_column = at + 1;
    } else {
        sheet.setCell(m_row, 1, cellName);
        sheet.setHorizontalAlignment(m_row, 1, xlLeft);
        sheet.setCell(m_row, 2, cellValue);
        sheet.setHorizontalAlignment(m_row, 2, xlLeft);
        m_row = m_row + 1;
    }
}

// The file's lines into its output: its own workbook or text file, saved now, or the
// one text output for all inputs (the one workbook for all is saved at the end).
void ExtractionRun::Pass::writeLines(int i, const QString& name)
{
    if (m_spreadsheet) {
        m_proc.step(140, [&] {
            m_row = m_row + 1;
            app().activeSheet().autofitColumns();
            if (m_choices.oneFilePerInput())
                noteRoomOf([&] { saveAndClose(m_outputPath); });
        });
        return;
    }
    m_proc.step(142, [&] {
        if (m_jsonLines)
            m_body = jsonLine(name, m_fileRead, m_fileReason, m_fileFields) + u'\n';
        if (m_choices.oneFileForAll()) {
            if (i != m_choices.itemCount() && !m_jsonLines)
                m_body += QStringLiteral("-----------------------") + kCrLf;
            try {
                noteRoomOf([&] {
                    if (!m_textOutput.isOpen()) {
                        ensureFolderOf(m_outputPath);
                        m_textOutput.create(m_outputPath);
                        if (m_jsonLines && !m_run.m_firstLine.isEmpty())
                            m_textOutput.append(m_run.m_firstLine + u'\n');
                    }
                    m_textOutput.append(m_body);
                });
            } catch (const Failure&) {
                m_textOutputBroken = true;
                throw;
            }
        } else if (m_choices.oneFilePerInput()) {
            noteRoomOf([&] {
                ensureFolderOf(m_outputPath);
                writeTextFile(m_body, m_outputPath);
            });
        }
    });
}

// Ended from outside (closing, a signal, Stop): no more steps, no message. The files
// done so far are kept; a run ended before any file leaves the earlier outputs as they
// were, as does one workbook for all files, saved only whole.
void ExtractionRun::Pass::endAborted()
{
    if (m_run.m_filesDone > 0)
        m_proc.step(146, [&] { m_textOutput.close(); });
    finish();
}

// Puts the outputs for all inputs in place and lets the workbook engine go. False when
// the disk had no room for them.
bool ExtractionRun::Pass::finishOutputs()
{
    if (!m_spreadsheet) {
        // The one text output is finished and put in place: a write the system could
        // not complete shows here at the latest.
        m_proc.step(146, [&] { noteRoomOf([&] { m_textOutput.close(); }); });
    } else {
        m_proc.step(146, [&] {
            if (m_choices.oneFileForAll())
                noteRoomOf([&] { saveAndClose(m_outputPath); });
        });
        m_proc.step(148, [&] {
            app().quit();
            m_application.reset();
        });
    }
    return !m_outOfRoom;
}

// "Done.", with the filter fields no file had, the files not read and the workbooks
// saved otherwise than asked.
void ExtractionRun::Pass::tellTheOutcome()
{
    m_proc.step(150, [&] {
        if (m_run.m_deployment)
            m_run.m_deployment->remove();
    });
    m_proc.step(152, [&] {
        m_view.setBusy(false);
        resetBar();
    });
    QString report;
    m_proc.step(154, [&] {
        if (m_choices.filterTicked()) {
            report = m_filter.notFoundReport();
            for (qsizetype k = 0; k < m_filter.entries().size(); ++k)
                m_run.m_coverage.append({ m_filter.entries()[k], m_filter.filesFound()[k] });
        }
        report += unreadParagraph(m_run.m_unread);
        if (!m_otherName.isEmpty()) {
            report += QStringLiteral("\r\n\r\nSaved under another name than the usual one:") + kCrLf
                + m_otherName.join(kCrLf);
        }
        if (!m_largerFormat.isEmpty()) {
            report += QStringLiteral("\r\n\r\nToo large for the Excel 97-2003 format, saved in the Excel 2007+ "
                                     "format instead:")
                + kCrLf + m_largerFormat.join(kCrLf);
        }
    });
    m_proc.step(156, [&] { m_view.showMessage(QStringLiteral("Done.") + report); });
}

// Ends the run after a failure it cannot go past: its report has been shown; no
// "Done." follows, and nothing is left running or in the temporary folder.
void ExtractionRun::Pass::stop()
{
    m_run.m_outcome = RunOutcome::Stopped;
    m_textOutput.discard();
    if (m_run.m_pool)
        m_run.m_pool->abort();
    m_application.reset();
    m_view.setBusy(false);
    resetBar();
    finish();
}

void ExtractionRun::Pass::finish()
{
    if (m_run.m_pool && !aborted())
        m_run.m_pool->finish();
    m_run.m_pool.reset();
    m_run.m_deployment.reset();
    releaseOutputs();
    m_run.m_running = false;
}

void ExtractionRun::Pass::releaseOutputs()
{
    m_outputLock.reset();
    m_runLock.reset();
}

void ExtractionRun::Pass::resetBar()
{
    if (m_bar) {
        m_bar->setValue(0);
        m_bar->setText(QStringLiteral("Progress Bar"));
    }
}

// Saves and closes the active workbook under the output path, noting a workbook saved
// in the larger format or under another name for the message.
void ExtractionRun::Pass::saveAndClose(const QString& path)
{
    ensureFolderOf(path);
    saveWorkbook(app(), path);
    const Workbook& saved = app().activeWorkbook();
    const QString where = saved.savedPath();
    if (saved.savedInLargerFormat()) {
        const int sheets = saved.savedSheetCount();
        m_largerFormat.append(sheets > 1 ? QStringLiteral("%1 (it holds %2 sheets: the data goes on from one sheet "
                                                          "to the next)")
                                               .arg(where)
                                               .arg(sheets)
                                         : where);
    }
    if (stripExtension(where) != stripExtension(path))
        m_otherName.append(QStringLiteral("%1 (instead of %2)").arg(where, path));
    app().activeWorkbook().close();
}

// Runs a write; a failure for want of room is noted (it ends the run) and passed on.
template <typename Write>
void ExtractionRun::Pass::noteRoomOf(Write&& write)
{
    try {
        write();
    } catch (const Failure& failure) {
        if (failure.kind() == Failure::Kind::NoRoom)
            m_outOfRoom = true;
        throw;
    }
}

SpreadsheetApplication& ExtractionRun::Pass::app()
{
    if (!m_application)
        throw Failure(QStringLiteral("Object variable or With block variable not set"));
    return *m_application;
}

ExtractionRun::ExtractionRun(RunChoices& choices, RunView& view)
    : m_choices(choices)
    , m_view(view)
    , m_spreadsheets(defaultSpreadsheetFactory())
{
}

ExtractionRun::~ExtractionRun()
{
    abort();
}

void ExtractionRun::abort()
{
    if (!m_running)
        return;
    m_aborted = true;
    m_outcome = RunOutcome::Aborted;
    if (m_pool)
        m_pool->abort();
    if (m_deployment)
        m_deployment->remove();
}

void ExtractionRun::setReportSource(std::unique_ptr<ReportSource> source)
{
    m_givenSource = std::move(source);
}

void ExtractionRun::runExtraction(bool spreadsheet)
{
    if (m_running)
        return;
    m_running = true;
    m_aborted = false;
    m_failures = 0;
    m_filesDone = 0;
    m_filesRead = 0;
    m_coverage.clear();
    m_oneWorkbookForAll = false;
    m_unread.clear();
    m_outcome = RunOutcome::Completed;
    Pass(*this, spreadsheet).run();
}

} // namespace corvane
