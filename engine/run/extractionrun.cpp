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
    const QString name = FileNameOf(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    const qsizetype at = dot > 0 ? path.size() - name.size() + dot : path.size();
    return path.left(at) + QStringLiteral(" (%1)").arg(n) + path.mid(at);
}

// Saves the active workbook; when something at its name is in the way, under numbered
// names without extension (the workbook adds its own), a bounded number of times. A
// numbered name where a file already stands, in either format, is passed over: it would
// replace that file. A failure no other name can mend (a full disk, a cell the format
// cannot hold) is not tried again.
void SaveWorkbookAs(SpreadsheetApplication& app, const QString& name)
{
    try {
        app.ActiveWorkbook().SaveAs(name, xlWorkbookNormal);
        return;
    } catch (const Failure& first) {
        if (first.kind() != Failure::Kind::NameInUse)
            throw;
        constexpr int kRetries = 20;
        int tries = 0;
        for (int n = 1; tries < kRetries && n < 100000; ++n) {
            const QString candidate = StripExtension(name) + QString::number(n);
            if (FileExists(candidate + QStringLiteral(".xls")) || FileExists(candidate + QStringLiteral(".xlsx"))
                || FileExists(candidate))
                continue;
            ++tries;
            try {
                app.ActiveWorkbook().SaveAs(candidate, xlWorkbookNormal);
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
    const QString fileName = FileNameOf(input);
    const QString base = fileName.contains(u'.') ? FileNameOf(StripExtension(input)) + ExtensionOf(input) : fileName;
    return CollapseBackslashes(folder + kSeparator + base + QStringLiteral("_Metadata") + extension);
}

class ExtractionRun::CountingReporter : public ErrorReporter {
public:
    CountingReporter(ErrorReporter& target, int& count)
        : m_target(target)
        , m_count(count)
    {
    }
    void reportError(const QString& text) override
    {
        ++m_count;
        m_target.reportError(text);
    }

private:
    ErrorReporter& m_target;
    int& m_count;
};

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

void ExtractionRun::runExtraction(bool spreadsheet, bool byColumn)
{
    Q_UNUSED(byColumn); // the run reads the by-column choice itself
    if (m_running)
        return;
    m_running = true;
    m_aborted = false;
    m_failures = 0;
    m_filesDone = 0;
    m_oneWorkbookForAll = false;
    m_unread.clear();
    m_outcome = RunOutcome::Completed;
    CountingReporter reporter(m_view, m_failures);
    Procedure proc(QString::fromUtf16(location::extractMeta), &reporter);
    ProgressDisplay* bar = m_view.progressBar();

    m_deployment = std::make_unique<ToolDeployment>(m_exiftool);
    std::unique_ptr<SpreadsheetApplication> application;
    const auto app = [&]() -> SpreadsheetApplication& {
        if (!application)
            throw Failure(QStringLiteral("Object variable or With block variable not set"));
        return *application;
    };
    const auto filterActive = [&] { return !m_choices.filterText().isEmpty() && m_choices.filterTicked(); };
    QStringList largerFormat;
    QStringList otherName;
    // Saves and closes the active workbook under the output path.
    const auto saveAndClose = [&](const QString& path) {
        ensureFolderOf(path);
        SaveWorkbookAs(app(), path);
        const Workbook& saved = app().ActiveWorkbook();
        const QString where = saved.savedPath();
        if (saved.savedInLargerFormat()) {
            const int sheets = saved.savedSheetCount();
            largerFormat.append(sheets > 1 ? QStringLiteral("%1 (it holds %2 sheets: the data goes on from one sheet "
                                                            "to the next)")
                                                 .arg(where)
                                                 .arg(sheets)
                                           : where);
        }
        if (StripExtension(where) != StripExtension(path))
            otherName.append(QStringLiteral("%1 (instead of %2)").arg(where, path));
        app().ActiveWorkbook().Close();
    };

    FieldFilter filter { QString() };
    QString extension;
    QString outputPath;
    bool columnLayout = false;
    int row = 1;
    int column = 1;
    ColumnHeader header;
    OutputNames outputNames;
    QString body;
    OutputFile textOutput; // the one text output for all inputs, written through one handle

    std::unique_ptr<OutputLock> runLock;    // the one output for all inputs
    std::unique_ptr<OutputLock> outputLock; // the current input's own output
    // A write that failed for want of room (a full disk, a quota, a read-only file
    // system) ends the run: every later write would fail the same way.
    bool outOfRoom = false;
    const auto noteRoom = [&](const Failure& failure) {
        if (failure.kind() == Failure::Kind::NoRoom)
            outOfRoom = true;
    };
    // The one text output for all inputs is put in place when it is finished, or when
    // the run is ended from outside with files done; a write that failed leaves a gap in
    // it, so it is never put in place after one.
    bool textOutputBroken = false;

    const auto releaseOutputs = [&] {
        outputLock.reset();
        runLock.reset();
    };
    const auto finish = [&] {
        if (m_pool && !m_aborted)
            m_pool->finish();
        m_pool.reset();
        m_deployment.reset();
        releaseOutputs();
        m_running = false;
    };
    // Ends the run after a failure it cannot go past: its report has been shown; no
    // "Done." follows, and nothing is left running or in the temporary folder.
    const auto stop = [&] {
        m_outcome = RunOutcome::Stopped;
        textOutput.discard();
        if (m_pool)
            m_pool->abort();
        application.reset();
        m_view.setBusy(false);
        if (bar) {
            bar->setValue(0);
            bar->setText(QStringLiteral("Progress Bar"));
        }
        finish();
    };

    if (proc.test(100, [&] { return m_choices.itemCount() == 0; })) {
        proc.guard([&] { m_view.showMessage(QStringLiteral("No files added.")); });
        m_outcome = RunOutcome::NothingToDo;
        finish();
        return;
    }
    if (proc.test(102, [&] { return m_choices.filterTicked() && m_choices.filterText().isEmpty(); })) {
        proc.guard([&] {
            m_view.showMessage(QStringLiteral("No filters added."));
            m_choices.focusFilter();
        });
        m_outcome = RunOutcome::NothingToDo;
        finish();
        return;
    }
    proc.step(104, [&] { m_view.setBusy(true); });
    if (!proc.step(106, [&] { m_deployment->deploy(); })) {
        stop();
        return;
    }
    {
        const int jobs = std::clamp(m_choices.jobs() > 0 ? m_choices.jobs() : QThread::idealThreadCount(), 1, kMaxJobs);
        const int seconds = std::clamp(m_choices.timeLimitSeconds(), 0, kMaxTimeLimitSeconds);
        m_pool = std::make_unique<ReportPool>(*m_deployment, jobs, seconds * 1000);
    }
    proc.step(108, [&] { filter = FieldFilter(m_choices.filterText()); });
    extension = spreadsheet ? QStringLiteral(".xls") : QStringLiteral(".txt");
    proc.step(112, [&] {
        if (spreadsheet) {
            application = m_spreadsheets();
            application->WorkbooksAdd();
        }
    });
    // The one failure this step can meet is an output that another run is writing.
    const bool outputFree = proc.step(114, [&] {
        if (m_choices.oneFileForAll()) {
            if (spreadsheet)
                row = 1;
            outputPath = CollapseBackslashes(m_choices.outputFolder() + QStringLiteral("/extraction") + extension);
            m_oneWorkbookForAll = spreadsheet;
            // The earlier output stays until this one takes its place.
            runLock = OutputLock::acquire(outputPath);
        }
    });
    if (!outputFree) {
        stop();
        return;
    }
    proc.step(116, [&] {
        columnLayout = (m_choices.oneFileForAll() && spreadsheet && filterActive()) || m_choices.byColumn();
        // One workbook for all files by column names each row in its "File" column.
        if (spreadsheet && columnLayout && m_choices.oneFileForAll())
            app().ActiveWorkbook().setRepeatedColumns(1);
    });

    const int rounds = m_choices.itemCount();
    for (int i = 1; i <= rounds && !m_aborted; ++i) {
        QString name;
        proc.step(118, [&] { name = m_choices.itemText(i); });
        proc.step(120, [&] {
            const int count = m_choices.itemCount();
            if (count == 0)
                throw Failure(QStringLiteral("Division by zero"));
            if (bar)
                bar->setValue(int(qint64(i) * 100 / count));
        });
        proc.step(122, [&] {
            if (bar)
                bar->setText(QStringLiteral("Processing: ") + FileNameOf(name));
            m_view.fileStarted(i, rounds);
        });
        proc.step(124, [&] {
            yieldToWindowSystem();
            m_view.setBusy(true);
            body.clear();
        });
        if (m_aborted)
            break;
        const bool perInput = proc.test(126, [&] { return m_choices.oneFilePerInput(); });
        if (perInput) {
            proc.step(128, [&] {
                if (spreadsheet) {
                    app().WorkbooksAdd();
                    row = 1;
                    if (columnLayout)
                        column = 1;
                }
            });
            // As at step 114: a failure here is an output in use.
            const bool free = proc.step(130, [&] {
                outputPath = outputNames.resolve(perFileOutputPath(m_choices.outputFolder(), name, extension), name);
                outputLock.reset();
                outputLock = OutputLock::acquire(outputPath);
            });
            if (!free) {
                stop();
                return;
            }
        } else if (proc.test(132, [&] { return m_choices.oneFileForAll(); })) {
            proc.step(134, [&] {
                body = QStringLiteral("File: ") + name + kCrLf;
                if (spreadsheet) {
                    Worksheet& sheet = app().ActiveSheet();
                    if (columnLayout) {
                        column = 1;
                        sheet.setCell(1, 1, QStringLiteral("File"));
                        sheet.setHorizontalAlignment(1, 1, xlLeft);
                        sheet.setCell(row + 1, 1, displayText(name));
                        sheet.setHorizontalAlignment(row + 1, 1, xlLeft);
                        column = 2;
                    } else {
                        sheet.setCell(row, 1, QStringLiteral("File: ") + displayText(name));
                        sheet.setHorizontalAlignment(row, 1, xlLeft);
                        row = row + 1;
                    }
                }
            });
        }
        QString toolFailure;
        proc.step(136, [&] {
            m_pool->prefetch(i, rounds, [&](int k) {
                try {
                    return m_choices.itemText(k);
                } catch (const Failure&) {
                    return QString();
                }
            });
            const FileReport report = m_pool->take(i, name, bar, m_choices.itemCount());
            if (m_pool->interrupted())
                m_aborted = true;
            if (m_aborted)
                return;
            if (!report.toolFailure.isEmpty()) {
                toolFailure = report.toolFailure;
                throw Failure(toolFailure);
            }
            ++m_filesDone;
            if (!report.failure.isEmpty()) {
                // Reported now, and named again at the end with the files not read.
                m_unread.append({ name, QString(report.failure).replace(toolArgumentPath(name), QStringLiteral("it")) });
                throw Failure(report.failure);
            }
            if (!report.unread.isEmpty()) {
                m_unread.append({ name, report.unread });
                m_view.fileNotRead(name, report.unread);
                return;
            }
            if (!report.present)
                return;
            header.startFile();
            KeptLine kept;
            for (qsizetype k = 1; k < report.lines.size(); ++k) {
                if (!filter.keep(report.lines[k], filterActive(), &kept))
                    continue;
                if (spreadsheet) {
                    Worksheet& sheet = app().ActiveSheet();
                    const QString cellName = displayText(kept.name);
                    const QString cellValue = displayText(kept.value);
                    if (columnLayout) {
                        const bool oneForAll = !perInput;
                        const int at = oneForAll ? header.columnFor(cellName) : column;
                        sheet.setCell(1, at, cellName);
                        sheet.setHorizontalAlignment(1, at, xlLeft);
                        sheet.setCell(row + 1, at, cellValue);
                        sheet.setHorizontalAlignment(row + 1, at, xlLeft);
                        column = at + 1;
                    } else {
                        sheet.setCell(row, 1, cellName);
                        sheet.setHorizontalAlignment(row, 1, xlLeft);
                        sheet.setCell(row, 2, cellValue);
                        sheet.setHorizontalAlignment(row, 2, xlLeft);
                        row = row + 1;
                    }
                }
                body += kept.line + kCrLf;
            }
        });
        if (!toolFailure.isEmpty()) {
            stop();
            return;
        }
        if (m_aborted)
            break;
        proc.step(138, [&] { RemoveFile(m_deployment->reportPath()); });
        if (spreadsheet) {
            proc.step(140, [&] {
                row = row + 1;
                app().ActiveSheet().autofitColumns();
                if (m_choices.oneFilePerInput()) {
                    try {
                        saveAndClose(outputPath);
                    } catch (const Failure& failure) {
                        noteRoom(failure);
                        throw;
                    }
                }
            });
        } else {
            proc.step(142, [&] {
                if (m_choices.oneFileForAll()) {
                    if (i != m_choices.itemCount())
                        body += QStringLiteral("-----------------------") + kCrLf;
                    try {
                        if (!textOutput.isOpen()) {
                            ensureFolderOf(outputPath);
                            textOutput.create(outputPath);
                        }
                        textOutput.append(body);
                    } catch (const Failure& failure) {
                        noteRoom(failure);
                        textOutputBroken = true;
                        throw;
                    }
                } else if (m_choices.oneFilePerInput()) {
                    try {
                        ensureFolderOf(outputPath);
                        WriteTextFile(body, outputPath);
                    } catch (const Failure& failure) {
                        noteRoom(failure);
                        throw;
                    }
                }
            });
        }
        if (outOfRoom || textOutputBroken) {
            stop();
            return;
        }
        proc.step(144, [&] { yieldToWindowSystem(); });
    }
    if (m_aborted) {
        // Ended from outside (closing, a signal, Stop): no more steps, no message. The
        // files done so far are kept; a run ended before any file leaves the earlier
        // outputs as they were, as does one workbook for all files, saved only whole.
        if (m_filesDone > 0)
            proc.step(146, [&] { textOutput.close(); });
        finish();
        return;
    }

    if (!spreadsheet) {
        // The one text output is finished and put in place: a write the system could
        // not complete shows here at the latest.
        proc.step(146, [&] {
            try {
                textOutput.close();
            } catch (const Failure& failure) {
                noteRoom(failure);
                throw;
            }
        });
    }
    if (spreadsheet) {
        proc.step(146, [&] {
            if (m_choices.oneFileForAll()) {
                try {
                    saveAndClose(outputPath);
                } catch (const Failure& failure) {
                    noteRoom(failure);
                    throw;
                }
            }
        });
        proc.step(148, [&] {
            app().quit();
            application.reset();
        });
    }
    if (outOfRoom) {
        stop();
        return;
    }
    // Every output is in place: another run may take them while the message is shown.
    releaseOutputs();
    proc.step(150, [&] { m_deployment->remove(); });
    proc.step(152, [&] {
        m_view.setBusy(false);
        if (bar) {
            bar->setValue(0);
            bar->setText(QStringLiteral("Progress Bar"));
        }
    });
    QString report;
    proc.step(154, [&] {
        if (m_choices.filterTicked())
            report = filter.notFoundReport();
        report += unreadParagraph(m_unread);
        if (!otherName.isEmpty()) {
            report += QStringLiteral("\r\n\r\nSaved under another name than the usual one:") + kCrLf
                + otherName.join(kCrLf);
        }
        if (!largerFormat.isEmpty()) {
            report += QStringLiteral("\r\n\r\nToo large for the Excel 97-2003 format, saved in the Excel 2007+ "
                                     "format instead:")
                + kCrLf + largerFormat.join(kCrLf);
        }
    });
    proc.step(156, [&] { m_view.showMessage(QStringLiteral("Done.") + report); });
    finish();
}

} // namespace corvane
