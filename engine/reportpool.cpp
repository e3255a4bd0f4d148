#include "engine/reportpool.h"

#include "engine/textfiles.h"

#include <QEventLoop>
#include <QFileInfo>

namespace corvane {

ReportPool::ReportPool(const ToolDeployment& deployment, int sessions, int timeLimit)
    : m_deployment(deployment)
    , m_sessionCount(std::max(1, sessions))
    , m_timeLimit(timeLimit)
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
    for (auto& session : m_sessions) {
        if (session) {
            session->disconnect(this);
            session->finish();
            session.reset();
        }
    }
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
    session->setTimeLimit(m_timeLimit);
    ToolSession* raw = session.get();
    connect(raw, &ToolSession::commandDone, this, &ReportPool::onDone);
    connect(raw, &ToolSession::commandFailed, this,
        [this, raw](int id, const QString& description, const QList<ToolSession::Command>& rest) {
            onFailed(raw, id, description, rest);
        });
    session->start();
}

ToolSession* ReportPool::sessionForNextCommand()
{
    int best = -1;
    for (int slot = 0; slot < m_sessionCount; ++slot) {
        auto& session = m_sessions[size_t(slot)];
        if (!session || !session->isAlive())
            replace(slot);
        if (!session->isAlive())
            continue;
        if (best < 0 || session->pending() < m_sessions[size_t(best)]->pending())
            best = slot;
    }
    return best < 0 ? nullptr : m_sessions[size_t(best)].get();
}

void ReportPool::submit(int index, Entry& entry)
{
    entry.id = m_nextId++;
    m_indexOfId[entry.id] = index;
    ToolSession* session = sessionForNextCommand();
    if (!session) {
        // No session could be started (no tool): there is no report, as when a one-off
        // run cannot start.
        entry.done = true;
        return;
    }
    session->submit({ entry.id, entry.path });
}

void ReportPool::prefetch(int from, int last, const std::function<QString(int)>& pathAt)
{
    if (m_interrupted)
        return;
    const int window = m_sessionCount * kDepth;
    for (int index = from; index <= last && index < from + window; ++index) {
        if (m_entries.count(index))
            continue;
        const QString path = pathAt(index);
        if (path.isEmpty())
            continue;
        const QString absolute = toolArgumentPath(path);
        if (!sessionCanCarry(absolute) || QFileInfo(absolute).isDir())
            continue; // taken care of when the run gets there
        Entry& entry = m_entries[index];
        entry.path = path;
        submit(index, entry);
    }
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
    entry->report.present = true;
    entry->report.lines = splitLocalLines(report);
    entry->report.standardError = errors;
    if (m_waiting)
        m_waiting->exit(1);
}

void ReportPool::onFailed(ToolSession* session, int id, const QString& description, const QList<ToolSession::Command>& rest)
{
    if (Entry* entry = entryForId(id)) {
        entry->done = true;
        entry->report.failure = description;
    }
    // The session is gone: the files queued behind the failed one go to the others,
    // and a new session takes its place when one is next needed.
    session->disconnect(this);
    for (const ToolSession::Command& command : rest) {
        const auto at = m_indexOfId.find(command.id);
        if (at == m_indexOfId.end())
            continue;
        const int index = at->second;
        m_indexOfId.erase(at);
        const auto entry = m_entries.find(index);
        if (entry != m_entries.end() && entry->second.id == command.id)
            submit(index, entry->second);
    }
    if (m_waiting)
        m_waiting->exit(1);
}

FileReport ReportPool::take(int index, const QString& path, ProgressDisplay* bar, qint32 fileCount)
{
    const QString saved = bar ? bar->text() : QString();
    const qint32 start = bar ? bar->value() : 0;
    const QString absolute = toolArgumentPath(path);
    if (!sessionCanCarry(absolute) || QFileInfo(absolute).isDir()) {
        m_entries.erase(index);
        return runToolOnFile(m_oneOff, m_deployment, path, bar, fileCount);
    }
    auto it = m_entries.find(index);
    if (it == m_entries.end() || it->second.path != path) {
        // Not read ahead, or the list entry changed since: read it now.
        if (it != m_entries.end())
            m_entries.erase(it);
        Entry& entry = m_entries[index];
        entry.path = path;
        submit(index, entry);
        it = m_entries.find(index);
    }
    QEventLoop loop;
    m_waiting = &loop;
    const bool completed = waitWithProgress(
        loop, [&] { return m_interrupted || m_entries[index].done; }, bar, saved, start, fileCount);
    m_waiting = nullptr;
    if (!completed)
        abort();
    FileReport report = std::move(m_entries[index].report);
    m_entries.erase(index);
    return report;
}

} // namespace corvane
