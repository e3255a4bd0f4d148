#pragma once

#include <QString>

namespace corvane {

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
    /// The store of reports kept by earlier runs: empty for the usual one
    /// (defaultReportStorePath()), "none" for none.
    virtual QString reportStore() const { return {}; }
    /// Every file is read, and its kept report made anew.
    virtual bool rereadEveryFile() const { return false; }
};

} // namespace corvane
