#pragma once

#include <QStringList>

#include <cstdio>

namespace corvane {

class InterruptWatcher;

/// corvane-extract: the extraction run from the command line. Returns the exit code:
/// 0 after a run without failures, 1 after a run with failures or with nothing
/// written, 2 on bad usage, 128 + the signal's number after SIGINT, SIGTERM or SIGHUP
/// that `interrupts` watches. `terminal` shows a live progress line on `err`.
/// Arguments carry undecodable bytes as escapes (decodeLocal).
int runExtractCommand(const QStringList& arguments, std::FILE* out, std::FILE* err, bool terminal,
    InterruptWatcher* interrupts = nullptr);

} // namespace corvane
