/*
 * Encodes a command into the raw arrays execve takes while still in the parent, then has the
 * forked child arrange its own death with the parent and, if given such a command, become it.
 */
#include "engine/exiftool/toolcommand.h"

#include "engine/base/textvalues.h"
#include "engine/base/localtext.h"
#include "engine/base/paths.h"
#include "engine/base/outputfile.h"
#include "engine/exiftool/toolconfiguration.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstring>

namespace corvane {

NativeCommand::NativeCommand(const ToolCommand& command)
{
    // execve does not search PATH, so a bare name is resolved here.
    const QString program = QFileInfo(command.program).isAbsolute()
        ? command.program
        : QStandardPaths::findExecutable(command.program);
    m_arguments.push_back(nativePath(program));
    for (const QString& argument : command.arguments)
        m_arguments.push_back(encodeLocal(argument));
    // argv borrows these buffers, so m_arguments must not change once the pointers are taken.
    for (QByteArray& argument : m_arguments)
        m_argv.push_back(argument.data());
    m_argv.push_back(nullptr);
    // An empty environment leaves m_envp without even its terminator, which exec() takes as the
    // cue to pass on environ.
    if (!command.environment.isEmpty()) {
        for (const QString& entry : command.environment.toStringList())
            m_environment.push_back(encodeLocal(entry));
        for (QByteArray& entry : m_environment)
            m_envp.push_back(entry.data());
        m_envp.push_back(nullptr);
    }
}

void NativeCommand::exec() const
{
    ::execve(m_argv[0], m_argv.data(), m_envp.empty() ? environ : m_envp.data());
}

void endWithParent(QProcess& process, const NativeCommand* native)
{
    // Read before the fork: an orphaned child gets a new parent, so its getppid() no longer
    // matches.
    const pid_t parent = ::getpid();
    // `native` is captured as a bare pointer and must outlive the process's start.
    process.setChildProcessModifier([parent, native] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have gone before the request was made.
        if (::getppid() != parent)
            ::_exit(127);
        // Only calls safe between fork and exec here: the command was built before.
        if (native) {
            native->exec();
            ::_exit(127);
        }
    });
}

} // namespace corvane
