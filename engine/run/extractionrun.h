#pragma once

#include "engine/base/errors.h"
#include "engine/base/progressdisplay.h"
#include "engine/run/fieldfilter.h"
#include "engine/run/outputform.h"
#include "engine/workbook/workbook.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

namespace corvane {

class ReportPool;
class ReportSource;
class ToolDeployment;

/// The choices a run reads while it works, at the moments it names: the window's
/// controls in the program, the options on the command line.
class RunChoices {
public:
    virtual ~RunChoices() = default;
    virtual int itemCount() const = 0;
    /// The text of list entry `index` (1-based); throws Failure when there is none.
    virtual QString itemText(int index) const = 0;
    virtual QString filterText() const = 0;   ///< the filter field names
    virtual bool filterTicked() const = 0;    ///< "Use Filter:"
    virtual bool oneFileForAll() const = 0;   ///< one output file for all inputs
    virtual bool oneFilePerInput() const = 0; ///< one output file per input
    virtual QString outputFolder() const = 0;
    /// Gives the filter box the input focus.
    virtual void focusFilter() { }
    /// How many tool sessions read files side by side (0: one per core).
    virtual int jobs() const { return 0; }
    /// The longest one file may take, in seconds (0: no limit).
    virtual int timeLimitSeconds() const { return 120; }
};

/// What a run shows: the progress bar, the busy pointer, messages and error reports.
class RunView : public ErrorReporter {
public:
    virtual ProgressDisplay* progressBar() = 0;
    virtual void setBusy(bool busy) = 0;
    virtual void showMessage(const QString& text) = 0;
    /// Called as each input file is started, before its tool run.
    virtual void fileStarted(int index, int count)
    {
        Q_UNUSED(index);
        Q_UNUSED(count);
    }
    /// Called for each input file the tool could not read at all, as the run meets it.
    virtual void fileNotRead(const QString& path, const QString& reason)
    {
        Q_UNUSED(path);
        Q_UNUSED(reason);
    }
};

/// How a run ended.
enum class RunOutcome {
    Completed, ///< every file was taken ("Done.")
    NothingToDo, ///< no files, or a ticked filter without fields: nothing was written
    Stopped,   ///< a failure that ends the run (no tool, no private folder, an output in use)
    Aborted,   ///< ended from outside (closing, a signal, Stop)
};

/// The most sessions a run may have.
inline constexpr int kMaxJobs = 64;

/// The report pool a run reads with: the choices' number of sessions (0: one per core,
/// at most kMaxJobs) and time limit, on the deployed tool.
std::unique_ptr<ReportPool> makeReportPool(const ToolDeployment& deployment, const RunChoices& choices);

/// A file's failure (a time limit) as the end paragraph names it: "it" for its path.
QString failureReason(const QString& failure, const QString& path);

/// The completion message's paragraph on files that could not be read: the first 20
/// with their reasons, then how many more.
QString unreadParagraph(const QList<QPair<QString, QString>>& unread);

/// One extraction run over the file list: runs the tool on every file, keeps the
/// report lines that pass the filter and writes them as text or workbooks.
class ExtractionRun {
public:
    ExtractionRun(RunChoices& choices, RunView& view);
    ~ExtractionRun();

    /// The program to deploy (tests); empty: the installed ExifTool.
    void setExifTool(const QString& path) { m_exiftool = path; }
    void setSpreadsheetFactory(SpreadsheetFactory factory) { m_spreadsheets = std::move(factory); }
    /// The one output for all inputs is named `baseName` and the extension
    /// ("extraction" when not set).
    void setOutputName(const QString& baseName) { m_outputName = baseName; }
    /// JSON Lines begin with this line (none when empty).
    void setFirstLine(const QString& line) { m_firstLine = line; }
    /// The reports come from `source` instead of ExifTool (the next run only).
    void setReportSource(std::unique_ptr<ReportSource> source);

    /// Performs one run, writing the output form given. A run started while another is
    /// in progress returns at once.
    void runExtraction(OutputForm form);

    bool isRunning() const { return m_running; }
    /// Ends a run at once: kills the tool and removes the run's temporary folder; the
    /// run returns at its next step, and what was written stays.
    void abort();

    /// Error reports the last run showed.
    int failures() const { return m_failures; }
    /// Input files of the last run that the tool could not read, with the reasons.
    const QList<QPair<QString, QString>>& unreadFiles() const { return m_unread; }
    RunOutcome outcome() const { return m_outcome; }
    /// Files of the last run whose reading was finished.
    int filesDone() const { return m_filesDone; }
    /// Files of the last run whose report was read (not those the tool could not read).
    int filesRead() const { return m_filesRead; }
    /// After a filtered run: each filter entry, as typed, with the number of files in
    /// which it was found.
    const QList<QPair<QString, int>>& filterCoverage() const { return m_coverage; }
    /// True when the last run wrote one workbook for all files: saved only when every
    /// file is done, so a run ended before that keeps no results.
    bool wroteOneWorkbookForAll() const { return m_oneWorkbookForAll; }

private:
    class Pass;

    RunChoices& m_choices;
    RunView& m_view;
    QString m_exiftool;
    SpreadsheetFactory m_spreadsheets;
    bool m_running = false;
    bool m_aborted = false;
    int m_failures = 0;
    int m_filesDone = 0;
    int m_filesRead = 0;
    QList<QPair<QString, int>> m_coverage;
    bool m_oneWorkbookForAll = false;
    QString m_outputName = QStringLiteral("extraction");
    QString m_firstLine;
    std::unique_ptr<ReportSource> m_givenSource;
    RunOutcome m_outcome = RunOutcome::Completed;
    QList<QPair<QString, QString>> m_unread;
    std::unique_ptr<ToolDeployment> m_deployment;
    std::unique_ptr<ReportSource> m_pool;
};

} // namespace corvane
