#include "engine/exiftool/reportpool.h"

#include "engine/base/fileoperations.h"
#include "engine/base/localtext.h"
#include "engine/exiftool/toolterms.h"

#include <QEventLoop>
#include <QFileInfo>

#include <algorithm>

namespace corvane {

ReportPool::ReportPool(const ToolDeployment& deployment, int sessions, int timeLimit, const QStringList& request)
    : m_deployment(deployment)
    , m_sessionCount(std::max(1, sessions))
    , m_timeLimit(timeLimit)
    , m_request(request)
{
    m_sessions.resize(size_t(m_sessionCount));
    m_oneOff.setTimeLimit(timeLimit);
}

ReportPool::~ReportPool()
{
    abort();
}

bool ReportPool::sessionCanCarry(const QString& absolutePath)
{
    // One argument per line: a line break would split the path. Absolute paths never
    // start with the blanks, "#" or "-" that the protocol would also read differently.
    return !absolutePath.contains(u'\n') && !absolutePath.contains(u'\r') && absolutePath.startsWith(u'/');
}

void ReportPool::finish()
{
    // Every session is asked first, so that they end side by side.
    for (auto& session : m_sessions) {
        if (session) {
            session->disconnect(this);
            session->askToEnd();
        }
    }
    for (auto& session : m_sessions) {
        if (session) {
            session->finish();
            session.reset();
        }
    }
}

void ReportPool::toolBroken(const QString& description)
{
    if (m_toolFailure.isEmpty())
        m_toolFailure = description;
    for (auto& [index, entry] : m_entries)
        entry.done = true;
    m_queued.clear();
    if (m_waiting)
        m_waiting->exit(1);
}

void ReportPool::abort()
{
    m_interrupted = true;
    m_oneOff.abort();
    for (auto& session : m_sessions) {
        if (session) {
            session->disconnect(this);
            session->kill();
            session.reset();
        }
    }
    if (m_waiting)
        m_waiting->exit(1);
}

void ReportPool::replace(int slot)
{
    auto& session = m_sessions[size_t(slot)];
    if (session) {
        // It may be the very session whose signal is being handled: it goes later.
        ToolSession* old = session.release();
        old->disconnect(this);
        old->kill();
        old->deleteLater();
    }
    session = std::make_unique<ToolSession>(m_deployment.toolPath(), m_deployment.leadingArguments(), m_deployment.folder());
    session->setCommonArguments(m_request);
    session->setTimeLimit(m_timeLimit);
    session->setEnvironment(m_deployment.environment());
    ToolSession* raw = session.get();
    connect(raw, &ToolSession::commandDone, this, &ReportPool::onDone);
    // A session with room again takes the next files waiting in the pool.
    connect(raw, &ToolSession::commandFinished, this, &ReportPool::feed);
    connect(raw, &ToolSession::commandFailed, this,
        [this, raw](int id, const QString& description, const QList<ToolSession::Command>& rest) {
            onFailed(raw, id, description, rest);
        });
    connect(raw, &ToolSession::toolBroken, this, &ReportPool::toolBroken);
    if (!session->start())
        toolBroken(toolStartFailure(m_deployment.toolPath(), session->startError()));
}

// The session that takes the next command: a live one with room for it, the least
// busy first; when none has room a new one starts, as long as there are fewer than the
// pool may have. So no session starts without a file to read, and none holds more than
// kDepth commands.
ToolSession* ReportPool::sessionWithRoom()
{
    ToolSession* best = nullptr;
    int freeSlot = -1;
    for (int slot = 0; slot < m_sessionCount; ++slot) {
        const auto& session = m_sessions[size_t(slot)];
        if (!session || !session->isAlive()) {
            if (freeSlot < 0)
                freeSlot = slot;
            continue;
        }
        if (session->commandsPending() < kDepth && (!best || session->pending() < best->pending()))
            best = session.get();
    }
    if ((!best || best->pending() > 0) && freeSlot >= 0 && m_toolFailure.isEmpty()) {
        replace(freeSlot);
        ToolSession* started = m_sessions[size_t(freeSlot)].get();
        if (started->isAlive())
            return started;
    }
    return best;
}

// Puts a file read ahead in the pool's queue, at its end, or first when the run waits for
// it or it comes back from a session that failed.
void ReportPool::queue(int index, Entry& entry, bool first)
{
    entry.id = 0;
    if (first)
        m_queued.push_front(index);
    else
        m_queued.push_back(index);
}

// Gives the queued files, in list order, to the sessions with room for them, kBatch to a
// command; a smaller command only when the run waits for its first file or no more files
// will follow.
void ReportPool::feed()
{
    while (!m_queued.empty() && m_toolFailure.isEmpty() && !m_interrupted) {
        // A file handed back by a failed session goes alone, so that the one that hung or
        // ended the tool fails by itself.
        qsizetype n = 0;
        while (n < std::min<qsizetype>(kBatch, qsizetype(m_queued.size())) && !m_entries[m_queued[size_t(n)]].alone)
            ++n;
        if (n == 0)
            n = 1;
        else if (n < kBatch && n == qsizetype(m_queued.size()) && m_queued.front() != m_waitingFor
            && m_queued[size_t(n - 1)] != m_last)
            return;
        ToolSession* session = sessionWithRoom();
        if (!session) {
            if (std::none_of(m_sessions.begin(), m_sessions.end(), [](const auto& s) { return s && s->isAlive(); })) {
                // No session could be started: the tool cannot run, and the run learns why.
                if (m_toolFailure.isEmpty())
                    m_toolFailure = toolStartFailure(m_deployment.toolPath(), QStringLiteral("no session could be started"));
                for (const int index : m_queued)
                    m_entries[index].done = true;
                m_queued.clear();
            }
            return;
        }
        QList<int> indexes;
        for (qsizetype k = 0; k < n; ++k) {
            indexes.append(m_queued.front());
            m_queued.pop_front();
        }
        submit(session, indexes);
    }
}

void ReportPool::submit(ToolSession* session, const QList<int>& indexes)
{
    QList<ToolSession::Command> batch;
    for (const int index : indexes) {
        Entry& entry = m_entries[index];
        entry.id = m_nextId++;
        m_indexOfId[entry.id] = index;
        batch.append({ entry.id, entry.absolute });
    }
    session->submit(batch);
}

void ReportPool::prefetch(int from, int last, const std::function<QString(int)>& pathAt)
{
    if (m_interrupted)
        return;
    m_last = last;
    // The files ahead that the pool does not hold yet, in list order.
    const int window = m_sessionCount * kAhead;
    for (int index = from; index <= last && index < from + window; ++index) {
        if (m_entries.count(index))
            continue;
        const QString path = pathAt(index);
        if (path.isEmpty())
            continue;
        const QString absolute = toolArgumentPath(path);
        if (!sessionCanCarry(absolute) || isFolderPath(absolute) || !specialFileReason(absolute).isEmpty())
            continue; // taken care of when the run gets there
        Entry& entry = m_entries[index];
        entry.path = path;
        entry.absolute = absolute;
        queue(index, entry, false);
    }
    feed();
}

ReportPool::Entry* ReportPool::entryForId(int id)
{
    const auto at = m_indexOfId.find(id);
    if (at == m_indexOfId.end())
        return nullptr;
    const int index = at->second;
    m_indexOfId.erase(at);
    const auto entry = m_entries.find(index);
    if (entry == m_entries.end() || entry->second.id != id)
        return nullptr; // read for a list entry that has changed since: dropped
    return &entry->second;
}

void ReportPool::onDone(int id, const QByteArray& report, const QByteArray& errors)
{
    Entry* entry = entryForId(id);
    if (!entry)
        return;
    entry->done = true;
    entry->report.standardError = errors;
    entry->report.unread = unreadReason(entry->absolute, report, errors);
    if (entry->report.unread.isEmpty()) {
        entry->report.present = true;
        entry->report.lines = splitLocalLines(report);
    }
    if (m_waiting)
        m_waiting->exit(1);
}

void ReportPool::onFailed(ToolSession* session, int id, const QString& description, const QList<ToolSession::Command>& rest)
{
    if (Entry* entry = id != 0 ? entryForId(id) : nullptr) {
        entry->done = true;
        entry->report.failure = description;
    }
    // The session is gone: the files queued behind the failed one go to the others,
    // and a new session takes its place when one is next needed.
    session->disconnect(this);
    for (auto command = rest.rbegin(); command != rest.rend(); ++command) {
        const auto at = m_indexOfId.find(command->id);
        if (at == m_indexOfId.end())
            continue;
        const int index = at->second;
        m_indexOfId.erase(at);
        const auto entry = m_entries.find(index);
        if (entry != m_entries.end() && entry->second.id == command->id) {
            entry->second.alone = true;
            queue(index, entry->second, true);
        }
    }
    feed();
    if (m_waiting)
        m_waiting->exit(1);
}

FileReport ReportPool::take(int index, const QString& path, ProgressDisplay* bar, qint32 fileCount)
{
    const QString saved = bar ? bar->text() : QString();
    const qint32 start = bar ? bar->value() : 0;
    if (!m_toolFailure.isEmpty()) {
        FileReport broken;
        broken.toolFailure = m_toolFailure;
        return broken;
    }
    auto it = m_entries.find(index);
    // An entry read ahead under the same path was looked at then.
    if (it == m_entries.end() || it->second.path != path) {
        const QString absolute = toolArgumentPath(path);
        if (it != m_entries.end()) {
            std::erase(m_queued, index);
            m_entries.erase(it);
        }
        // A device or a pipe is named as not read without giving it to ExifTool, which
        // would read /dev/null as an empty file and /dev/zero until its time limit.
        FileReport special;
        special.unread = specialFileReason(absolute);
        if (!special.unread.isEmpty())
            return special;
        if (!sessionCanCarry(absolute) || isFolderPath(absolute))
            return runToolOnFile(m_oneOff, m_deployment, absolute, bar, fileCount, m_request);
        // Not read ahead, or the list entry changed since: read it now.
        Entry& entry = m_entries[index];
        entry.path = path;
        entry.absolute = absolute;
        queue(index, entry, true);
    }
    m_waitingFor = index;
    feed();
    QEventLoop loop;
    m_waiting = &loop;
    const bool completed = waitWithProgress(
        loop, [&] { return m_interrupted || m_entries[index].done; }, bar, saved, start, fileCount);
    m_waiting = nullptr;
    if (!completed)
        abort();
    FileReport report = std::move(m_entries[index].report);
    m_entries.erase(index);
    if (!m_toolFailure.isEmpty())
        report.toolFailure = m_toolFailure;
    return report;
}

} // namespace corvane
