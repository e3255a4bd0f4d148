#pragma once

#include "engine/base/errorreporter.h"
#include "engine/base/progressdisplay.h"

#include <QString>

namespace corvane {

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

} // namespace corvane
