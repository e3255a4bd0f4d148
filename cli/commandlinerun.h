#pragma once

#include "cli/terminalview.h"
#include "engine/run/runoptions.h"
#include "engine/run/sharemerge.h"

namespace corvane {

/// The command line's run: its options as the run's choices, and the terminal as its
/// view. A merge takes its list from the shares.
class CommandLineRun : public OptionChoices, public TerminalView {
public:
    using TerminalView::TerminalView;

    /// The shares a merge reads: the list is theirs.
    ShareMerge* merge = nullptr;

    int itemCount() const override { return merge ? merge->fileCount() : OptionChoices::itemCount(); }
    QString itemText(int index) const override { return merge ? merge->pathAt(index) : OptionChoices::itemText(index); }
};

} // namespace corvane
