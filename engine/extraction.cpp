/*
 * Runs one extraction from the user's choices to text files or spreadsheet workbooks. ExtractMeta
 * checks the choices, deploys the tool, builds a report pool on that deployment, then takes one
 * report per input, filters its lines and writes what is kept. Its numbered steps share local
 * state (the row, the column, the output path and the text body), so their order matters. Window
 * events are let in between files, and abort() may arrive there; it only sets a flag and stops the
 * pool, and the loop leaves at its next check.
 */
#include "engine/extraction.h"

#include "engine/localtext.h"
#include "engine/paths.h"
#include "engine/reportfilter.h"
#include "engine/reportpool.h"
#include "engine/textfiles.h"
#include "engine/tool.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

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

// Puts the number before the extension: "out/a.txt" with 2 becomes "out/a (2).txt". A name whose
// only dot comes first, such as ".profile", counts as having no extension and gets the number at
// its end.
QString numbered(const QString& path, int n)
{
    const QString name = FileNameOf(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    const qsizetype at = dot > 0 ? path.size() - name.size() + dot : path.size();
    return path.left(at) + QStringLiteral(" (%1)").arg(n) + path.mid(at);
}

// Saves the active workbook; when that fails, under numbered names without extension
// (the workbook adds its own), a bounded number of times.
void SaveWorkbookAs(SpreadsheetApplication& app, const QString& name)
{
    try {
        app.ActiveWorkbook().SaveAs(name, xlWorkbookNormal);
        return;
    } catch (const Failure& first) {
        constexpr int kRetries = 20;
        for (int n = 1; n <= kRetries; ++n) {
            try {
                app.ActiveWorkbook().SaveAs(StripExtension(name) + QString::number(n), xlWorkbookNormal);
                return;
            } catch (const Failure&) {
            }
        }
        // The first failure is the one told, since it concerns the name that was asked for; those
        // of the numbered names are dropped.
        throw Failure(first.description());
    }
}

// Where each field of the one-workbook column layout goes: row 1 names every field in
// the order first seen, and the k-th occurrence of a name in a file goes under the
// k-th column of that name.
class ColumnHeader {
public:
    // Only the counts start again. The names stay, so later files fall under the columns that
    // earlier ones opened.
    void startFile() { m_seen.clear(); }
    // Column 1 holds the file name, so the name at index 0 stands in column 2. A first file with
    // A, B, A gets columns 2, 3 and 4; a second with B, A gets 3 and 2. Occurrences rise by one at
    // a time, so a missing column is always the next one for that name and a single append is
    // enough.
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

// Gives each pair of path and input one name for the life of this object: asking again returns the
// same name, while another input with the same path gets " (2)", then " (3)". The number is always
// added to the original path, so suffixes don't pile up. Only names handed out here count as
// taken; the disk is not looked at.
QString OutputNames::resolve(const QString& path, const QString& input)
{
    // A null character cannot occur in a file path, so two different pairs cannot form the same
    // key.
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
    // The input's extension stays in the output name, which keeps inputs that differ only by
    // extension apart.
    const QString base = fileName.contains(u'.') ? FileNameOf(StripExtension(input)) + ExtensionOf(input) : fileName;
    return CollapseBackslashes(folder + kSeparator + base + QStringLiteral("_Metadata") + extension);
}

// Counts each error before passing it on, so the count already includes an error when the target
// hears of it. It keeps references only: the target and the counter must outlive it.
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

// Can be called while ExtractMeta is still on the stack, so it leaves the pool and deployment
// objects in place for the run's own finish() to destroy. The pool is stopped before the
// deployment it works from is removed. Does nothing when no run is in progress.
void ExtractionRun::abort()
{
    if (!m_running)
        return;
    m_aborted = true;
    if (m_pool)
        m_pool->abort();
    if (m_deployment)
        m_deployment->remove();
}

void ExtractionRun::ExtractMeta(bool spreadsheet, bool byColumn)
{
    Q_UNUSED(byColumn); // the run reads the by-column choice itself
    // Events handled during a run could ask for another one; it is refused, as both would share
    // the pool, the deployment and the flags.
    if (m_running)
        return;
    m_running = true;
    m_aborted = false;
    m_failures = 0;
    CountingReporter reporter(m_view, m_failures);
    Procedure proc(QString::fromUtf16(location::extractMeta), &reporter);
    ProgressDisplay* bar = m_view.progressBar();

    m_deployment = std::make_unique<ToolDeployment>(m_exiftool);
    std::unique_ptr<SpreadsheetApplication> application;
    // Turns the use of a spreadsheet application that was not created, or is already released,
    // into a Failure instead of a null dereference.
    const auto app = [&]() -> SpreadsheetApplication& {
        if (!application)
            throw Failure(QStringLiteral("Object variable or With block variable not set"));
        return *application;
    };
    // Read from the choices at each call, so a change made while events are handled counts from
    // the next line on.
    const auto filterActive = [&] { return !m_choices.filterText().isEmpty() && m_choices.filterTicked(); };
    QStringList largerFormat;
    // Saves and closes the active workbook under the output path.
    const auto saveAndClose = [&](const QString& path) {
        ensureFolderOf(path);
        SaveWorkbookAs(app(), path);
        // The format and the path are asked for before Close(), while the workbook is still the
        // active one; they feed the closing message.
        if (app().ActiveWorkbook().savedInLargerFormat())
            largerFormat.append(app().ActiveWorkbook().savedPath());
        app().ActiveWorkbook().Close();
    };

    FieldFilter filter { QString() };
    QString extension;
    QString outputPath;
    bool columnLayout = false;
    // In the list layout this is the next row to write. In the column layout row 1 holds the names
    // and the values go to row + 1, so the first file fills row 2.
    int row = 1;
    int column = 1;
    ColumnHeader header;
    OutputNames outputNames;
    QString body;

    // Every way out after the setup goes through here. The pool holds a reference to the
    // deployment, so it must go first. After an abort the pool is not asked to finish, only
    // destroyed.
    const auto finish = [&] {
        if (m_pool && !m_aborted)
            m_pool->finish();
        m_pool.reset();
        m_deployment.reset();
        m_running = false;
    };

    if (proc.test(100, [&] { return m_choices.itemCount() == 0; })) {
        proc.guard([&] { m_view.showMessage(QStringLiteral("No files added.")); });
        finish();
        return;
    }
    if (proc.test(102, [&] { return m_choices.filterTicked() && m_choices.filterText().isEmpty(); })) {
        proc.guard([&] {
            m_view.showMessage(QStringLiteral("No filters added."));
            m_choices.focusFilter();
        });
        finish();
        return;
    }
    proc.step(104, [&] { m_view.setBusy(true); });
    proc.step(106, [&] { m_deployment->deploy(); });
    {
        // idealThreadCount() may return -1 when the number of cores cannot be found, hence the
        // floor of one job.
        const int jobs = m_choices.jobs() > 0 ? m_choices.jobs() : std::max(1, QThread::idealThreadCount());
        m_pool = std::make_unique<ReportPool>(*m_deployment, jobs, std::max(0, m_choices.timeLimitSeconds()) * 1000);
    }
    proc.step(108, [&] { filter = FieldFilter(m_choices.filterText()); });
    extension = spreadsheet ? QStringLiteral(".xls") : QStringLiteral(".txt");
    proc.step(112, [&] {
        if (spreadsheet) {
            application = m_spreadsheets();
            application->WorkbooksAdd();
        }
    });
    proc.step(114, [&] {
        if (m_choices.oneFileForAll()) {
            if (spreadsheet)
                row = 1;
            outputPath = CollapseBackslashes(m_choices.outputFolder() + QStringLiteral("/extraction") + extension);
            // Text is added to this file input by input, so one left by an earlier run is removed
            // first.
            RemoveFile(outputPath);
        }
    });
    // Settled once, before the loop: changing layout between files would mix two meanings of row
    // and column in one workbook.
    proc.step(116, [&] {
        columnLayout = (m_choices.oneFileForAll() && spreadsheet && filterActive()) || m_choices.byColumn();
    });

    // The number of rounds is fixed here, while steps inside read itemCount() again, because the
    // list can change when events are handled. Items are numbered from 1.
    const int rounds = m_choices.itemCount();
    for (int i = 1; i <= rounds && !m_aborted; ++i) {
        QString name;
        proc.step(118, [&] { name = m_choices.itemText(i); });
        proc.step(120, [&] {
            const int count = m_choices.itemCount();
            // Dividing by a zero count as double would give infinity, which has no defined
            // conversion to int. With 4 items the bar shows 25 for the first, set before that file
            // is read.
            if (count == 0)
                throw Failure(QStringLiteral("Division by zero"));
            if (bar)
                bar->setValue(int(double(i) / count * 100));
        });
        proc.step(122, [&] {
            if (bar)
                bar->setText(QStringLiteral("Processing: ") + FileNameOf(name));
            m_view.fileStarted(i, rounds);
        });
        proc.step(124, [&] {
            // Events run here, abort() possibly among them, which is why the flag is tested right
            // after this step.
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
            proc.step(130, [&] {
                // The name is resolved before anything is removed, so an input never deletes the
                // output just written for another input of the same name.
                outputPath = outputNames.resolve(perFileOutputPath(m_choices.outputFolder(), name, extension), name);
                RemoveFile(outputPath);
            });
        } else if (proc.test(132, [&] { return m_choices.oneFileForAll(); })) {
            proc.step(134, [&] {
                body = QStringLiteral("File: ") + name + kCrLf;
                if (spreadsheet) {
                    Worksheet& sheet = app().ActiveSheet();
                    if (columnLayout) {
                        // The heading is written again for each file, always to the same cell.
                        // Fields start in column 2, beside the file name.
                        column = 1;
                        sheet.setCell(1, 1, QStringLiteral("File"));
                        sheet.setHorizontalAlignment(1, 1, xlLeft);
                        sheet.setCell(row + 1, 1, name);
                        sheet.setHorizontalAlignment(row + 1, 1, xlLeft);
                        column = 2;
                    } else {
                        sheet.setCell(row, 1, QStringLiteral("File: ") + name);
                        sheet.setHorizontalAlignment(row, 1, xlLeft);
                        row = row + 1;
                    }
                }
            });
        }
        proc.step(136, [&] {
            // Lets the pool know the coming items so that it can read ahead. A name that cannot be
            // read is given as empty instead of ending this step, which is about item i.
            m_pool->prefetch(i, rounds, [&](int k) {
                try {
                    return m_choices.itemText(k);
                } catch (const Failure&) {
                    return QString();
                }
            });
            const FileReport report = m_pool->take(i, name, bar, m_choices.itemCount());
            // Tested before the report's failure, so that a run stopped by an interrupt does not
            // also report an error for this file.
            if (m_pool->interrupted())
                m_aborted = true;
            if (m_aborted)
                return;
            if (!report.failure.isEmpty())
                throw Failure(report.failure);
            if (!report.present)
                return;
            header.startFile();
            KeptLine kept;
            // Starts at 1: the report's first line is not a field to filter.
            for (qsizetype k = 1; k < report.lines.size(); ++k) {
                if (!filter.keep(report.lines[k], filterActive(), &kept))
                    continue;
                if (spreadsheet) {
                    Worksheet& sheet = app().ActiveSheet();
                    const QString cellName = displayText(kept.name);
                    const QString cellValue = displayText(kept.value);
                    if (columnLayout) {
                        const bool oneForAll = !perInput;
                        // A shared workbook looks its column up by name, so equal fields of
                        // different files line up. A workbook of its own takes the next column,
                        // without gaps.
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
        if (m_aborted)
            break;
        proc.step(138, [&] { RemoveFile(m_deployment->reportPath()); });
        if (spreadsheet) {
            proc.step(140, [&] {
                // In the column layout this moves to the next file's row. In the list layout it
                // leaves a blank row: a heading in row 1 and three fields in rows 2 to 4 leave row
                // at 5, and the next file starts at 6.
                row = row + 1;
                app().ActiveSheet().autofitColumns();
                if (m_choices.oneFilePerInput())
                    saveAndClose(outputPath);
            });
        } else {
            proc.step(142, [&] {
                if (m_choices.oneFileForAll()) {
                    // The line separates files, so none follows the last one.
                    if (i != m_choices.itemCount())
                        body += QStringLiteral("-----------------------") + kCrLf;
                    ensureFolderOf(outputPath);
                    WriteOrAppendTextFile(body, outputPath, i);
                } else if (m_choices.oneFilePerInput()) {
                    ensureFolderOf(outputPath);
                    WriteTextFile(body, outputPath);
                }
            });
        }
        proc.step(144, [&] { yieldToWindowSystem(); });
    }
    if (m_aborted) {
        // Closing the program ends the run where it is: no more steps, no message.
        finish();
        return;
    }

    if (spreadsheet) {
        proc.step(146, [&] {
            // The shared workbook is saved only now, once all inputs are in it, and must be saved
            // before the application quits.
            if (m_choices.oneFileForAll())
                saveAndClose(outputPath);
        });
        proc.step(148, [&] {
            app().quit();
            application.reset();
        });
    }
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
        if (!largerFormat.isEmpty()) {
            report += QStringLiteral("\r\n\r\nToo large for the Excel 97-2003 format, saved in the Excel 2007+ "
                                     "format instead:")
                + kCrLf + largerFormat.join(kCrLf);
        }
    });
    // Shown before finish(), so the run still counts as in progress and a new one cannot start
    // while the message is up.
    proc.step(156, [&] { m_view.showMessage(QStringLiteral("Done.") + report); });
    finish();
}

} // namespace corvane
