#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <vector>

class QProcess;

namespace corvane {

/// A program and its arguments, started directly (never through a shell).
struct ToolCommand {
    QString program;
    QStringList arguments;
    QString standardOutputFile; ///< empty: standard output is discarded
    QString workingDirectory;
    QProcessEnvironment environment; ///< empty: Corvane's own
};

/// A command as the system starts it: the very bytes of its program, arguments and
/// environment, made before the process is forked.
class NativeCommand {
public:
    explicit NativeCommand(const ToolCommand& command);
    NativeCommand(const NativeCommand&) = delete; // argv points into its own arrays
    NativeCommand& operator=(const NativeCommand&) = delete;
    /// Replaces the calling (child) process by the command; returns only on failure.
    void exec() const;

private:
    std::vector<QByteArray> m_arguments;
    std::vector<QByteArray> m_environment;
    std::vector<char*> m_argv;
    std::vector<char*> m_envp;
};

/// Makes a child process end when Corvane ends, however it ends; when `native` is
/// given, the child starts that command itself, from its bytes.
void endWithParent(QProcess& process, const NativeCommand* native = nullptr);

} // namespace corvane
