#pragma once

#include "engine/workbook/spreadsheetapplication.h"

class QAbstractButton;

namespace corvane {

class ExtractionRun;
class FileListView;
class ProgressDisplay;
class Prompts;
class WindowState;

/// "Start Extracting": checks the chosen output form and the list, and runs the
/// extraction. While a run is in progress the same button reads "Stop Extracting" and
/// stops it (Esc too), then says how many files were done.
class StartCommand {
public:
    /// The output form options, the list, the run, and the button and bar it puts back
    /// after a stop.
    struct Parts {
        const QAbstractButton& textOption;
        const QAbstractButton& byRowOption;
        const QAbstractButton& byColumnOption;
        const FileListView& list;
        ExtractionRun& run;
        QAbstractButton& startButton;
        ProgressDisplay& progressBar;
    };

    StartCommand(const Parts& parts, Prompts& prompts, WindowState& window);

    /// Where spreadsheet runs get their engine (tests replace it).
    void setSpreadsheetFactory(SpreadsheetFactory factory) { m_spreadsheets = std::move(factory); }

    /// Starts a run, or stops the one in progress.
    void startOrStop();
    /// Starts a run as the chosen output form asks.
    void startExtracting();
    /// Ends the run in progress as closing the window does.
    void stopExtracting();
    /// Tries to create the spreadsheet engine; says what to check when it cannot.
    bool isSpreadsheetEngineAvailable();

private:
    Parts m_parts;
    Prompts& m_prompts;
    WindowState& m_window;
    SpreadsheetFactory m_spreadsheets;
    bool m_stopRequested = false;
};

} // namespace corvane
