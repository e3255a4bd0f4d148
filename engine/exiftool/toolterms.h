#pragma once

#include <QString>

class QProcess;

// What the tool is given for a file, and how its failures are told: the same for a
// one-off run and for the sessions.

namespace corvane {

/// The absolute form of an input path, as the tool is given it.
QString toolArgumentPath(const QString& inputPath);

/// The description of a tool that could not be started or did not answer as ExifTool.
QString toolStartFailure(const QString& toolPath, const QString& detail);

/// Waits for a process that answers a question (its version, its library) to end, at most
/// `milliseconds`, and no longer once SIGINT, SIGTERM or SIGHUP has come; a process
/// still running then is killed. True when it ended by itself.
bool waitForAnswer(QProcess& process, int milliseconds);

/// The description of a file that ran past the time limit.
QString timeLimitFailure(int milliseconds, const QString& path);

} // namespace corvane
