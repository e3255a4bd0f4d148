#pragma once

#include <QStringList>

#include <cstdio>

namespace corvane {

/// corvane-extract: the extraction run from the command line. Returns the exit code:
/// 0 after a run without failures, 1 after a run with failures, 2 on bad usage.
/// `terminal` shows a live progress line on `err`.
int runExtractCommand(const QStringList& arguments, std::FILE* out, std::FILE* err, bool terminal);

} // namespace corvane
