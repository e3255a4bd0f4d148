#pragma once

#include "cli/terminalview.h"
#include "engine/run/outputforms.h"
#include "engine/run/runoptions.h"
#include "engine/run/share.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace corvane {

/// What corvane-extract is asked to do.
enum class Mode {
    Run,        ///< read the files and write the output form
    Share,      ///< read one share of the list into JSON Lines (--shard)
    Merge,      ///< write from the shares what one run would have written (--merge)
    ListFields, ///< print the fields the files hold (--list-fields)
    ListFiles,  ///< print the list a run would read (--list-files)
};

/// What the arguments ask for: a mode and its options, or an exit status decided
/// already (--help, --version, bad usage).
struct Request {
    std::optional<int> answered;
    Mode mode = Mode::Run;
    OutputForm form = OutputForm::Text;
    RunOptions options;
    QStringList paths;  ///< the PATHs, or the SHAREs of a merge
    QString extension;  ///< of the files taken from folders
    QString filesFrom;  ///< a list file, "-" for standard input; empty: the PATHs
    bool nulSeparated = false;
    bool byCount = false;      ///< --list-fields: most files first
    std::optional<Share> share; ///< with Mode::Share
};

/// Reads the arguments (the program's name first). --help, --version and
/// --list-formats are answered, and bad usage told with the usage text, on the view.
Request parseArguments(const QStringList& arguments, TerminalView& view);

/// Tells bad usage with the usage text; returns the exit status 2.
int usageError(TerminalView& view, const QString& problem);

} // namespace corvane
