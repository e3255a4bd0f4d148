#include "engine/run/extractionrun.h"

#include "engine/base/localtext.h"
#include "engine/base/outputfile.h"
#include "engine/base/outputlock.h"
#include "engine/base/eventyield.h"
#include "engine/base/fileoperations.h"
#include "engine/base/paths.h"
#include "engine/exiftool/reportpool.h"
#include "engine/exiftool/reportsource.h"
#include "engine/exiftool/tooldeployment.h"
#include "engine/run/fieldfilter.h"
#include "engine/run/outputnames.h"
#include "engine/run/outputwriter.h"
#include "engine/run/runsessions.h"
#include "engine/run/unreadfiles.h"
#include "engine/base/failure.h"
#include "engine/base/errorreport.h"
#include "engine/base/errorreporter.h"
#include "engine/base/procedure.h"

#include <QThread>

#include <algorithm>

namespace corvane {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

} // namespace

// One run over the list: the state its steps share, and the steps, each numbered as
// the error reports name it. What is written, and how, is the writer's: the run only
// tells it what happens.
class ExtractionRun::Pass {
public:
    Pass(ExtractionRun& run, OutputForm form);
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
    void readAndKeep(int i, int rounds, const QString& name, QString& toolFailure);
    bool writeLines(int i, const QString& name);
    QString leftBehindParagraph() const;

    // The ways a run ends, and what the steps share.
    void stop();
    void finish();
    void releaseOutputs();
    void resetBar();
    template <typename Write>
    void noteRoomOf(Write&& write);
    OutputWriter& writer();
    // A write failed for want of room, or the writer lost what it held: going on would
    // leave a gap in the output.
    bool outputHasGap() const { return m_outOfRoom || m_writer->broken(); }
    bool filterActive() const { return !m_choices.filterText().isEmpty() && m_choices.filterTicked(); }
    bool aborted() const { return m_run.m_aborted; }

    ExtractionRun& m_run;
    RunChoices& m_choices;
    RunView& m_view;
    const OutputFormRow& m_form;
    CountingReporter m_reporter;
    Procedure m_proc;
    ProgressDisplay* m_bar;

    std::unique_ptr<OutputWriter> m_writer;
    FieldFilter m_filter { QString() };
    QString m_outputPath;
    OutputNames m_outputNames;
    // The current file: whether it was read, and why not.
    bool m_fileRead = false;
    QString m_fileReason;
    FileFacts m_fileFacts;
    std::unique_ptr<OutputLock> m_runLock;    // the one output for all inputs
    std::unique_ptr<OutputLock> m_outputLock; // the current input's own output
    // A write that failed for want of room (a full disk, a quota, a read-only file
    // system) ends the run: every later write would fail the same way.
    bool m_outOfRoom = false;
    int m_leftParts = 0; // unfinished outputs of ended runs, removed
};

ExtractionRun::Pass::Pass(ExtractionRun& run, OutputForm form)
    : m_run(run)
    , m_choices(run.m_choices)
    , m_view(run.m_view)
    , m_form(outputFormRow(form))
    , m_reporter(run.m_view, run.m_failures)
    , m_proc(QString::fromUtf16(location::extractMeta), &m_reporter)
    , m_bar(run.m_view.progressBar())
    , m_writer(m_form.makeWriter({ form, run.m_firstLine, run.m_spreadsheets }))
    , m_outputNames(m_form.extensionGrowth)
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

// The tool's copy and sessions, the filter, the writer, and the one output for all
// inputs. False when the run cannot go on: no tool, or an output another run holds.
bool ExtractionRun::Pass::setUpOutputs()
{
    m_proc.step(104, [&] { m_view.setBusy(true); });
    if (m_run.m_givenSource) {
        m_run.m_pool = std::move(m_run.m_givenSource);
    } else {
        if (!m_proc.step(106, [&] { m_run.m_deployment->deploy(); }))
            return false;
        // A filtered run asks the tool for the fields it keeps, and for no others.
        const QStringList keptNames = filterActive() ? FieldFilter(m_choices.filterText()).trimmedEntries() : QStringList();
        m_run.m_pool = makeReportSource(*m_run.m_deployment, m_choices, keptNames);
    }
    m_proc.step(108, [&] { m_filter = FieldFilter(m_choices.filterText()); });
    m_proc.step(112, [&] { writer().open(); });
    // The one failure this step can meet is an output that another run is writing.
    const bool outputFree = m_proc.step(114, [&] {
        if (m_choices.oneFileForAll()) {
            m_outputPath = collapseSeparators(m_choices.outputFolder() + u'/' + m_run.m_outputName + m_form.extension.toString());
            writer().setOutputForAll(m_outputPath);
            m_run.m_outputForAllSavedWhole = writer().savesOutputForAllWhole();
            // The earlier output stays until this one takes its place.
            m_runLock = OutputLock::acquire(m_outputPath);
            if (m_runLock)
                m_leftParts += removeLeftParts(m_outputPath);
        }
    });
    if (!outputFree)
        return false;
    m_proc.step(116, [&] { writer().chooseLayout(m_choices.oneFileForAll(), filterActive()); });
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
        m_fileRead = false;
        m_fileReason.clear();
        m_fileFacts = {};
        writer().beginFile();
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
        if (outputHasGap()) {
            stop();
            return false;
        }
    }
    QString toolFailure;
    m_proc.step(136, [&] { noteRoomOf([&] { readAndKeep(i, rounds, name, toolFailure); }); });
    // A tool that cannot run, or a line the writer could not keep, ends the run: every
    // later file would meet the same, and the output would have a gap.
    if (!toolFailure.isEmpty() || outputHasGap()) {
        stop();
        return false;
    }
    if (aborted())
        return true;
    m_proc.step(138, [&] {
        if (m_run.m_deployment)
            removeFile(m_run.m_deployment->reportPath());
    });
    // An output that could not be saved ends the run too: its failure is the run's one
    // report, and no "Done." follows it.
    if (!writeLines(i, name) || outputHasGap()) {
        stop();
        return false;
    }
    m_proc.step(144, [&] { yieldToWindowSystem(); });
    return true;
}

// The input's own output, begun, and its name held against other runs. False when
// another run is writing it.
bool ExtractionRun::Pass::openOwnOutput(const QString& name)
{
    m_proc.step(128, [&] { writer().startOwnOutput(); });
    return m_proc.step(130, [&] {
        m_outputPath = m_outputNames.resolve(
            perFileOutputPath(m_choices.outputFolder(), name, m_form.extension.toString(), m_form.extensionGrowth), name);
        m_outputLock.reset();
        m_outputLock = OutputLock::acquire(m_outputPath);
        if (m_outputLock)
            m_leftParts += removeLeftParts(m_outputPath);
    });
}

// The input's heading in the one output for all inputs.
void ExtractionRun::Pass::writeHeading(const QString& name)
{
    m_proc.step(134, [&] { noteRoomOf([&] { writer().writeHeading(name); }); });
}

// Takes the file's report from the pool and hands the lines that pass the filter to the
// writer. A tool that cannot run at all is named in `toolFailure`; a file that took too
// long throws.
void ExtractionRun::Pass::readAndKeep(int i, int rounds, const QString& name, QString& toolFailure)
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
    m_filter.startFile();
    ++m_run.m_filesRead;
    m_fileRead = true;
    m_fileFacts = report.facts ? *report.facts : factsOf(name, report.lines);
    KeptLine kept;
    for (qsizetype k = 1; k < report.lines.size(); ++k) {
        if (m_filter.keep(report.lines[k], filterActive(), &kept))
            writer().keepLine(kept);
    }
}

// The file is done: the writer writes its own output now, or its part of the one for
// all inputs (the one workbook for all is saved at the end). False when that failed.
bool ExtractionRun::Pass::writeLines(int i, const QString& name)
{
    return m_proc.step(writer().savesOutputForAllWhole() ? 140 : 142, [&] {
        FinishedFile file;
        file.input = name;
        file.read = m_fileRead;
        file.reason = m_fileReason;
        file.facts = m_fileFacts;
        file.oneForAll = m_choices.oneFileForAll();
        if (m_choices.oneFilePerInput())
            file.ownOutput = m_outputPath;
        file.last = i == m_choices.itemCount();
        noteRoomOf([&] { writer().endFile(file); });
    });
}

// Ended from outside (closing, a signal, Stop): no more steps, no message. The files
// done so far are kept; a run ended before any file leaves the earlier outputs as they
// were, as does one workbook for all files, saved only whole.
void ExtractionRun::Pass::endAborted()
{
    if (m_run.m_filesDone > 0)
        m_proc.step(146, [&] { writer().endAborted(); });
    finish();
}

// Puts the outputs for all inputs in place and lets the writer go. False when they
// could not be saved.
bool ExtractionRun::Pass::finishOutputs()
{
    // A write the system could not complete shows here at the latest.
    const bool saved = m_proc.step(146, [&] {
        if (m_choices.filterTicked())
            writer().noteFilter(m_filter.entries(), m_filter.filesFound());
        noteRoomOf([&] { writer().finish(); });
    });
    m_proc.step(148, [&] { writer().release(); });
    return saved && !m_outOfRoom;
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
        report += writer().savedOtherwise();
        report += leftBehindParagraph();
        if (m_run.m_pool) {
            m_run.m_pool->saveKeptReports();
            m_run.m_keptReports = m_run.m_pool->keepsReports();
            m_run.m_fromStore = m_run.m_pool->reportsFromStore();
            // What the store spared, in the command line's words, where it spared any.
            if (m_run.m_fromStore > 0)
                report += QStringLiteral("\r\n\r\nRead %L1 file(s); %L2 report(s) came from earlier runs.")
                              .arg(m_run.m_filesRead - m_run.m_fromStore)
                              .arg(m_run.m_fromStore);
            if (!m_run.m_pool->storeProblem().isEmpty())
                report += QStringLiteral("\r\n\r\n") + m_run.m_pool->storeProblem();
        }
        if (m_run.m_deployment && !m_run.m_deployment->configurationMessage().isEmpty()) {
            report += QStringLiteral("\r\n\r\nExifTool said this of your ExifTool configuration, and read the files as it "
                                     "does with it:\r\n")
                + m_run.m_deployment->configurationMessage().split(u'\n').replaceInStrings(QStringLiteral("\r"), QString()).join(kCrLf);
        }
    });
    m_proc.step(156, [&] { m_view.showMessage(QStringLiteral("Done.") + report); });
}

// What runs that were ended before they finished had left, and this one removed.
QString ExtractionRun::Pass::leftBehindParagraph() const
{
    const int folders = m_run.m_deployment ? m_run.m_deployment->leftFoldersRemoved() : 0;
    if (m_leftParts == 0 && folders == 0)
        return {};
    return QStringLiteral("\r\n\r\nRemoved what runs that were ended before they finished had left behind: %L1 "
                          "unfinished output file(s) beside the outputs, %L2 private folder(s) in the temporary "
                          "folder %3.")
        .arg(m_leftParts)
        .arg(folders)
        .arg(withinLine(temporaryRoot()));
}

// Ends the run after a failure it cannot go past: its report has been shown; no
// "Done." follows, and nothing is left running or in the temporary folder.
void ExtractionRun::Pass::stop()
{
    m_run.m_outcome = RunOutcome::Stopped;
    m_writer->discard();
    if (m_run.m_pool)
        m_run.m_pool->abort();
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

OutputWriter& ExtractionRun::Pass::writer()
{
    return *m_writer;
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

void ExtractionRun::runExtraction(OutputForm form)
{
    if (m_running)
        return;
    m_running = true;
    m_aborted = false;
    m_failures = 0;
    m_filesDone = 0;
    m_filesRead = 0;
    m_coverage.clear();
    m_outputForAllSavedWhole = false;
    m_keptReports = false;
    m_fromStore = 0;
    m_unread.clear();
    m_outcome = RunOutcome::Completed;
    Pass(*this, form).run();
}

} // namespace corvane
