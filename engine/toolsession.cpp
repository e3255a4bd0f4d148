/*
 * Keeps one ExifTool process running and feeds it a queue of files, so the tool need not be
 * started for every file. start() asks for the version first, and until that answer is accepted
 * m_verified holds back the reports. submit() writes a command at once, and since answers come
 * back in order, the head of m_queue is the one being read. A command is complete when its marker
 * has come on both standard output and standard error. A failure ends the session and sets m_dead.
 */
#include "engine/toolsession.h"

#include "engine/localtext.h"
#include "engine/paths.h"
#include "engine/tool.h"

#include <QRegularExpression>

namespace corvane {

namespace {

QByteArray readyLine(int id)
{
    return "{ready" + QByteArray::number(id) + '}';
}

QByteArray doneLine(int id)
{
    return "{corvane-done-" + QByteArray::number(id) + '}';
}

// Takes the next whole line (without its LF) out of the buffer.
bool takeLine(QByteArray& buffer, QByteArray* line, qsizetype* from)
{
    const qsizetype end = buffer.indexOf('\n', *from);
    if (end < 0)
        return false;
    *line = buffer.mid(*from, end - *from);
    *from = end + 1;
    return true;
}

} // namespace

ToolSession::ToolSession(QString program, QStringList arguments, QString workingDirectory, QObject* parent)
    : QObject(parent)
    , m_program(std::move(program))
    , m_arguments(std::move(arguments))
{
    m_process.setWorkingDirectory(workingDirectory);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_clock.setSingleShot(true);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &ToolSession::readOutput);
    connect(&m_process, &QProcess::readyReadStandardError, this, &ToolSession::readErrors);
    connect(&m_process, &QProcess::finished, this, [this] {
        // Output still in the pipes is taken first, so a command whose answer came in full just
        // before the end is reported as done, not as failed.
        readOutput();
        readErrors();
        if (!m_verified) {
            const QByteArray said = (m_errBuffer + m_outBuffer).trimmed().left(300);
            breakTool(said.isEmpty() ? QStringLiteral("it ended at once without a word")
                                     : QStringLiteral("it ended at once, saying \"%1\"").arg(decodeLocal(said)));
            return;
        }
        if (!m_queue.isEmpty())
            fail(QStringLiteral("ExifTool stopped while reading %1").arg(m_queue.head().path));
        m_dead = true;
    });
    connect(&m_clock, &QTimer::timeout, this, [this] {
        if (m_queue.isEmpty())
            return;
        const QString path = m_queue.head().path;
        fail(timeLimitFailure(m_timeLimit, path));
    });
}

ToolSession::~ToolSession()
{
    kill();
}

bool ToolSession::start()
{
    endWithParent(m_process);
    // With -stay_open and "-@ -" ExifTool reads its arguments from standard input, one per line,
    // and runs them at each -execute.
    m_process.start(m_program,
        m_arguments + QStringList { QStringLiteral("-stay_open"), QStringLiteral("True"), QStringLiteral("-@"), QStringLiteral("-") });
    if (!m_process.waitForStarted(-1)) {
        m_startError = m_process.errorString();
        m_dead = true;
        return false;
    }
    // The version comes back first: a program that is not a working ExifTool is found
    // out before any file counts as read.
    m_process.write("-ver\n-execute0\n");
    return true;
}

void ToolSession::breakTool(const QString& detail)
{
    // The kill below leads to the finished handler, which calls this again for an unverified tool;
    // the guard keeps toolBroken to one signal.
    if (m_broken)
        return;
    m_broken = true;
    m_clock.stop();
    m_queue.clear();
    m_dead = true;
    if (m_process.state() != QProcess::NotRunning)
        m_process.kill();
    emit toolBroken(toolStartFailure(m_program, detail));
}

// Reads the answer to the version request; true once it has come.
bool ToolSession::readHandshake()
{
    const qsizetype end = m_outBuffer.indexOf(readyLine(0) + '\n');
    if (end < 0) {
        if (m_outBuffer.size() > 4096)
            breakTool(QStringLiteral("it did not answer as ExifTool does"));
        return false;
    }
    const QByteArray version = m_outBuffer.left(end).trimmed();
    // An answer of "12.40\n{ready0}\n" has its marker at 6, so 6 + 8 + 1 = 15 bytes go. What
    // follows belongs to the first file and stays.
    m_outBuffer.remove(0, end + readyLine(0).size() + 1);
    static const QRegularExpression number(QStringLiteral("^\\d+\\.\\d+"));
    if (!number.match(QString::fromLatin1(version)).hasMatch()) {
        breakTool(QStringLiteral("it did not answer as ExifTool does (it printed \"%1\" for its version)")
                      .arg(decodeLocal(version.left(200))));
        return false;
    }
    m_verified = true;
    return true;
}

void ToolSession::submit(const Command& command)
{
    QByteArray lines = nativePath(command.path);
    // For id 7, ExifTool prints {corvane-done-7} on standard error through -echo4 and {ready7} on
    // standard output through -execute7, both after it has dealt with the file.
    lines += "\n-echo4\n" + doneLine(command.id) + "\n-execute" + QByteArray::number(command.id) + '\n';
    m_queue.enqueue(command);
    m_process.write(lines);
    // The time limit covers the head command alone: one queued behind others gets its clock in
    // completeIfDone, when its turn comes.
    if (m_queue.size() == 1)
        startClock();
}

void ToolSession::startClock()
{
    if (!m_queue.isEmpty() && m_timeLimit > 0)
        m_clock.start(m_timeLimit);
}

// Moves the whole lines of `buffer` into `into`, up to the head command's marker line.
void ToolSession::drain(QByteArray& buffer, const QByteArray& marker, bool& done, QByteArray& into)
{
    qsizetype from = 0;
    QByteArray line;
    // Once done is set nothing more is taken: the lines after the marker belong to the next
    // command and wait until the other stream has caught up. A last line without its LF also stays
    // in the buffer.
    while (!done && takeLine(buffer, &line, &from)) {
        // The whole line must match: a file may well be named "{ready}".
        if (line == marker)
            done = true;
        else
            into += line + '\n';
    }
    buffer.remove(0, from);
}

void ToolSession::readOutput()
{
    m_outBuffer += m_process.readAllStandardOutput();
    if (!m_verified) {
        if (!readHandshake())
            return;
        // Standard error may have run ahead while the version was awaited.
        if (!m_queue.isEmpty())
            drain(m_errBuffer, doneLine(m_queue.head().id), m_errDone, m_errors);
    }
    if (!m_queue.isEmpty())
        drain(m_outBuffer, readyLine(m_queue.head().id), m_outDone, m_report);
    completeIfDone();
}

void ToolSession::readErrors()
{
    m_errBuffer += m_process.readAllStandardError();
    if (!m_verified)
        return;
    if (!m_queue.isEmpty())
        drain(m_errBuffer, doneLine(m_queue.head().id), m_errDone, m_errors);
    completeIfDone();
}

void ToolSession::completeIfDone()
{
    while (m_outDone && m_errDone && !m_queue.isEmpty()) {
        const Command done = m_queue.dequeue();
        const QByteArray report = std::exchange(m_report, QByteArray());
        const QByteArray errors = std::exchange(m_errors, QByteArray());
        // The state is moved on to the next command before the signal, because a slot may call
        // submit() straight away and must find the queue and marks ready for it.
        m_outDone = m_errDone = false;
        m_clock.stop();
        startClock();
        emit commandDone(done.id, report, errors);
        // The next command's lines may already be buffered.
        if (!m_outBuffer.isEmpty() || !m_errBuffer.isEmpty()) {
            readOutput();
            readErrors();
            return;
        }
    }
}

void ToolSession::fail(const QString& description)
{
    if (m_queue.isEmpty())
        return;
    m_clock.stop();
    const Command failed = m_queue.dequeue();
    const QList<Command> rest(m_queue.begin(), m_queue.end());
    // The queue is emptied before the kill, so the finished handler has no head command left to
    // fail a second time. The receiver gets the commands still waiting in rest, in their order.
    m_queue.clear();
    m_dead = true;
    m_process.kill();
    emit commandFailed(failed.id, description, rest);
}

void ToolSession::askToEnd()
{
    // Lets finish() follow an earlier askToEnd() without writing to a closed channel.
    if (m_askedToEnd || m_process.state() == QProcess::NotRunning)
        return;
    m_askedToEnd = true;
    // Closing the input alone would leave the tool running.
    m_process.write("-stay_open\nFalse\n");
    m_process.closeWriteChannel();
}

void ToolSession::finish()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    askToEnd();
    if (!m_process.waitForFinished(3000))
        kill();
}

void ToolSession::kill()
{
    m_clock.stop();
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        // Waiting here keeps the destructor from tearing down m_process while the killed tool is
        // still ending.
        m_process.waitForFinished(3000);
    }
}

} // namespace corvane
