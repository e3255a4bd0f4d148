#pragma once

#include "engine/run/outputforms.h"
#include "engine/run/runchoices.h"
#include "engine/run/runview.h"
#include "engine/workbook/spreadsheetapplication.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

namespace corvane {

class ReportSource;
class ToolDeployment;

/// How a run ended.
enum class RunOutcome {
    Completed, ///< every file was taken ("Done.")
    NothingToDo, ///< no files, or a ticked filter without fields: nothing was written
    Stopped,   ///< a failure that ends the run (no tool, no private folder, an output in use)
    Aborted,   ///< ended from outside (closing, a signal, Stop)
};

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
    /// True when the last run wrote one output for all files that is saved only when
    /// every file is done (a workbook), so a run ended before that keeps no results.
    bool savedOutputForAllWhole() const { return m_outputForAllSavedWhole; }
    /// True when the last run kept its reports for later runs (a store of reports).
    bool keptReports() const { return m_keptReports; }
    /// How many of the last run's reports came from earlier runs rather than reading.
    int reportsFromStore() const { return m_fromStore; }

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
    bool m_outputForAllSavedWhole = false;
    bool m_keptReports = false;
    int m_fromStore = 0;
    QString m_outputName = QStringLiteral("extraction");
    QString m_firstLine;
    std::unique_ptr<ReportSource> m_givenSource;
    RunOutcome m_outcome = RunOutcome::Completed;
    QList<QPair<QString, QString>> m_unread;
    std::unique_ptr<ToolDeployment> m_deployment;
    std::unique_ptr<ReportSource> m_pool;
};

} // namespace corvane
