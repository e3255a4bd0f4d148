#include "engine/exiftool/toolsession.h"

#include "engine/base/localtext.h"
#include "engine/base/paths.h"
#include "engine/exiftool/toolcommand.h"
#include "engine/exiftool/toolterms.h"

#include <QRegularExpression>

#include <algorithm>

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

} // namespace

ToolSession::ToolSession(QString program, QStringList arguments, QString workingDirectory, int answerLimit, QObject* parent)
    : QObject(parent)
    , m_program(std::move(program))
    , m_arguments(std::move(arguments))
    , m_answerLimit(answerLimit)
{
    m_process.setWorkingDirectory(workingDirectory);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_clock.setSingleShot(true);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &ToolSession::readOutput);
    connect(&m_process, &QProcess::readyReadStandardError, this, &ToolSession::readErrors);
    connect(&m_process, &QProcess::finished, this, [this] {
        readOutput();
        readErrors();
        if (!m_verified) {
            const QByteArray said = (m_errBuffer + m_outBuffer).trimmed().left(300);
            breakTool(said.isEmpty() ? QStringLiteral("it ended at once without a word")
                                     : QStringLiteral("it ended at once, saying \"%1\"").arg(decodeLocal(said)));
            return;
        }
        if (!m_queue.isEmpty())
            fail([](const QString& path) { return QStringLiteral("ExifTool stopped while reading %1").arg(path); });
        m_dead = true;
    });
    connect(&m_clock, &QTimer::timeout, this, [this] {
        fail([this](const QString& path) { return timeLimitFailure(m_timeLimit, path); });
    });
    m_answerClock.setSingleShot(true);
    connect(&m_answerClock, &QTimer::timeout, this, [this] {
        if (!m_verified)
            breakTool(QStringLiteral("it did not tell its version within %1 s").arg(m_answerLimit / 1000.0));
    });
}

ToolSession::~ToolSession()
{
    kill();
}

bool ToolSession::start()
{
    endWithParent(m_process);
    QStringList arguments = m_arguments
        + QStringList { QStringLiteral("-stay_open"), QStringLiteral("True"), QStringLiteral("-@"), QStringLiteral("-") };
    if (!m_commonArguments.isEmpty())
        arguments += QStringList { QStringLiteral("-common_args") } + m_commonArguments;
    m_process.start(m_program, arguments);
    if (!m_process.waitForStarted(-1)) {
        m_startError = m_process.errorString();
        m_dead = true;
        return false;
    }
    // The version comes back first: a program that is not a working ExifTool is found
    // out before any file counts as read.
    m_process.write("-ver\n-execute0\n");
    m_answerClock.start(m_answerLimit);
    return true;
}

void ToolSession::breakTool(const QString& detail)
{
    if (m_broken)
        return;
    m_broken = true;
    m_clock.stop();
    m_answerClock.stop();
    m_queue.clear();
    m_pendingFiles = 0;
    m_answered.clear();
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
    // The version is the answer's last line: a user configuration may print lines of its
    // own as ExifTool loads it, which ExifTool alone would print before its output too.
    const QByteArray answer = m_outBuffer.left(end).trimmed();
    const QByteArray version = answer.mid(answer.lastIndexOf('\n') + 1).trimmed();
    m_outBuffer.remove(0, end + readyLine(0).size() + 1);
    // A version with anything after it is a warning: a tool that runs with a library of
    // another release ("13.59 [Warning: Library version is 12.57]") fails on every file.
    static const QRegularExpression number(QStringLiteral("^\\d+\\.\\d+$"));
    if (!number.match(QString::fromLatin1(version)).hasMatch()) {
        breakTool(QStringLiteral("it did not answer as ExifTool does (it printed \"%1\" for its version)")
                      .arg(decodeLocal(version.left(200))));
        return false;
    }
    m_verified = true;
    m_answerClock.stop();
    startClock();
    return true;
}

namespace {

const QByteArray kHeader = "======== ";

// The tool's closing count lines of a command with several files ("    3 image files read").
bool isSummaryLine(const QByteArray& line)
{
    return line.size() > 5 && line.startsWith("    ") && line[4] >= '0' && line[4] <= '9';
}

} // namespace

void ToolSession::submit(const QList<Command>& batch)
{
    if (batch.isEmpty())
        return;
    QByteArray lines;
    for (const Command& command : batch)
        lines += nativePath(command.path) + '\n';
    const int id = batch.first().id;
    lines += "-echo4\n" + doneLine(id) + "\n-execute" + QByteArray::number(id) + '\n';
    m_queue.enqueue(batch);
    m_pendingFiles += int(batch.size());
    m_process.write(lines);
    if (m_queue.size() == 1)
        startClock();
}

QList<QByteArray> ToolSession::reportsOfHead(qsizetype count) const
{
    const QList<Command>& batch = m_queue.head();
    QList<QByteArray> reports(batch.size());
    if (batch.size() == 1) {
        reports[0] = m_report;
        return reports.mid(0, count);
    }
    // A file the tool could not open at all has no section: its report stays empty.
    // A section runs from the line after its header to the next header.
    const QByteArrayView text(m_report);
    qsizetype current = -1;
    qsizetype sectionStart = 0;
    qsizetype next = 0;
    const auto closeSection = [&](qsizetype at) {
        if (current >= 0)
            reports[current] += text.sliced(sectionStart, at - sectionStart);
    };
    for (qsizetype from = 0; from < text.size();) {
        qsizetype end = text.indexOf('\n', from);
        if (end < 0)
            end = text.size();
        const QByteArrayView line = text.sliced(from, end - from);
        if (line.startsWith(kHeader)) {
            closeSection(from);
            const QByteArrayView path = line.sliced(kHeader.size());
            current = -1;
            for (qsizetype k = next; k < batch.size(); ++k) {
                if (QByteArrayView(nativePath(batch[k].path)) == path) {
                    current = k;
                    next = k + 1;
                    break;
                }
            }
            sectionStart = std::min(end + 1, text.size());
        }
        from = end + 1;
    }
    closeSection(text.size());
    // The count lines close the last section.
    for (QByteArray& report : reports) {
        while (report.endsWith('\n')) {
            const qsizetype start = report.lastIndexOf('\n', report.size() - 2) + 1;
            if (!isSummaryLine(report.mid(start, report.size() - 1 - start)))
                break;
            report.truncate(start);
        }
    }
    return reports.mid(0, count);
}

void ToolSession::startClock()
{
    // A file's time starts once the tool has answered: until then it reads nothing.
    if (!m_queue.isEmpty() && m_timeLimit > 0 && m_verified)
        m_clock.start(m_timeLimit);
}

// Moves the whole lines of `buffer` into `into`, up to the head command's marker line.
void ToolSession::drain(QByteArray& buffer, const QByteArray& marker, bool& done, QByteArray& into)
{
    if (done)
        return;
    const QByteArrayView bytes(buffer);
    qsizetype from = 0;
    qsizetype kept = 0; // the whole lines before `from` that go to `into`
    for (qsizetype end; (end = bytes.indexOf('\n', from)) >= 0; from = end + 1) {
        // The whole line must match: a file may well be named "{ready}".
        if (bytes.sliced(from, end - from) == QByteArrayView(marker)) {
            done = true;
            into.append(bytes.first(from));
            buffer.remove(0, end + 1);
            return;
        }
        kept = end + 1;
    }
    into.append(bytes.first(kept));
    buffer.remove(0, kept);
}

void ToolSession::readOutput()
{
    m_outBuffer += m_process.readAllStandardOutput();
    if (!m_verified) {
        if (!readHandshake())
            return;
        // Standard error may have run ahead while the version was awaited.
        if (!m_queue.isEmpty())
            drain(m_errBuffer, doneLine(m_queue.head().first().id), m_errDone, m_errors);
    }
    drainOutput();
    completeIfDone();
}

// Moves the head batch's output lines into its report. The tool holds its output back
// until a command ends (or its buffer fills), so a file's header may come late; when it
// does come, the files before it are whole and are answered at once, and the time limit
// starts again for the file it names.
void ToolSession::drainOutput()
{
    if (m_queue.isEmpty())
        return;
    const qsizetype before = m_report.size();
    drain(m_outBuffer, readyLine(m_queue.head().first().id), m_outDone, m_report);
    const QList<Command>& batch = m_queue.head();
    if (batch.size() < 2 || m_report.size() == before)
        return;
    const qsizetype lastHeader = m_lastHeader;
    for (qsizetype from = before; from < m_report.size();) {
        qsizetype end = m_report.indexOf('\n', from);
        if (end < 0)
            end = m_report.size();
        const QByteArrayView line = QByteArrayView(m_report).sliced(from, end - from);
        if (line.startsWith(kHeader)) {
            const QByteArrayView path = line.sliced(kHeader.size());
            for (qsizetype k = m_lastHeader + 1; k < batch.size(); ++k) {
                if (QByteArrayView(nativePath(batch[k].path)) == path) {
                    m_lastHeader = k;
                    break;
                }
            }
        }
        from = end + 1;
    }
    if (m_lastHeader != lastHeader) {
        if (!m_outDone)
            startClock();
        emitWholeFiles(m_lastHeader);
    }
}

// Answers the head batch's files before `count` that have a report. One the tool printed
// nothing for waits for the batch's end, where its complaint on standard error is whole.
void ToolSession::emitWholeFiles(qsizetype count)
{
    const QList<Command> batch = m_queue.head();
    if (m_answered.size() != batch.size())
        m_answered.fill(false, batch.size());
    const QList<QByteArray> reports = reportsOfHead(count);
    for (qsizetype k = 0; k < count; ++k) {
        if (m_answered[k] || reports[k].isEmpty())
            continue;
        m_answered[k] = true;
        --m_pendingFiles;
        emit commandDone(batch[k].id, reports[k], QByteArray());
    }
}

void ToolSession::readErrors()
{
    m_errBuffer += m_process.readAllStandardError();
    if (!m_verified)
        return;
    if (!m_queue.isEmpty())
        drain(m_errBuffer, doneLine(m_queue.head().first().id), m_errDone, m_errors);
    completeIfDone();
}

void ToolSession::completeIfDone()
{
    while (m_outDone && m_errDone && !m_queue.isEmpty()) {
        const QList<QByteArray> reports = reportsOfHead(m_queue.head().size());
        const QList<Command> done = m_queue.dequeue();
        QList<bool> answered = std::exchange(m_answered, QList<bool>());
        answered.resize(done.size(), false);
        m_pendingFiles -= int(std::count(answered.begin(), answered.end(), false));
        m_report.clear();
        const QByteArray errors = std::exchange(m_errors, QByteArray());
        m_outDone = m_errDone = false;
        m_lastHeader = -1;
        m_clock.stop();
        startClock();
        // The tool's complaints go with the files it printed nothing for.
        for (qsizetype k = 0; k < done.size(); ++k) {
            if (!answered[k])
                emit commandDone(done[k].id, reports[k], done.size() == 1 || reports[k].isEmpty() ? errors : QByteArray());
        }
        emit commandFinished();
        // The next command's lines may already be buffered.
        if (!m_outBuffer.isEmpty() || !m_errBuffer.isEmpty()) {
            readOutput();
            readErrors();
            return;
        }
    }
}

void ToolSession::fail(const std::function<QString(const QString& path)>& description)
{
    if (m_queue.isEmpty())
        return;
    m_clock.stop();
    const bool single = m_queue.head().size() == 1;
    // In a batch, the files before the last header are whole. Which of the others the
    // tool was reading cannot be told for sure (its output is held back), so none is
    // blamed: they all go back, to be read one to a command.
    if (!single)
        emitWholeFiles(std::max<qsizetype>(0, m_lastHeader));
    const QList<Command> batch = m_queue.dequeue();
    QList<Command> rest;
    for (qsizetype k = 1; k < batch.size(); ++k) {
        if (!m_answered.value(k))
            rest.append(batch[k]);
    }
    if (!single && !m_answered.value(0))
        rest.prepend(batch.first());
    for (const QList<Command>& queued : std::as_const(m_queue))
        rest += queued;
    m_queue.clear();
    m_pendingFiles = 0;
    m_report.clear();
    m_errors.clear();
    m_outDone = m_errDone = false;
    m_lastHeader = -1;
    m_answered.clear();
    m_dead = true;
    m_process.kill();
    if (single)
        emit commandFailed(batch.first().id, description(batch.first().path), rest);
    else
        emit commandFailed(0, QString(), rest);
}

void ToolSession::askToEnd()
{
    if (m_askedToEnd || m_process.state() == QProcess::NotRunning)
        return;
    m_askedToEnd = true;
    // Closing the input alone would leave the tool running.
    m_process.write("-stay_open\nFalse\n");
    // Written now rather than when this session is waited for, so that the sessions
    // asked one after another end side by side.
    m_process.waitForBytesWritten(1000);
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
    m_answerClock.stop();
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

} // namespace corvane
