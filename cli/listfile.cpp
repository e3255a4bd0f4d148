/*
 * Reads a list of paths piece by piece and hands out one entry at a time, and forms the entries
 * when such a list is written. The constructor opens m_file either on the named list or on a
 * temporary copy of standard input. next() then searches m_buffer from m_at and refills it from
 * m_file when no separator is left, and rewind() resets that state as a whole. Failures and
 * interruptions leave as a Failure.
 */
#include "cli/listfile.h"

#include "engine/base/failure.h"
#include "engine/base/localtext.h"
#include "engine/base/fileoperations.h"
#include "engine/base/paths.h"

#include <QTemporaryFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace corvane {

namespace {

constexpr qint64 kChunk = 64 << 10;

} // namespace

ListFile::ListFile(const QString& path, bool nulSeparated, std::function<bool()> interrupted)
    : m_name(path == u"-" ? QStringLiteral("standard input") : path)
    , m_interrupted(std::move(interrupted))
    , m_separator(nulSeparated ? '\0' : '\n')
{
    if (path == u"-") {
        // Held by a member because QTemporaryFile removes its file when destroyed, and m_file
        // reads that file.
        m_spool = std::make_unique<QTemporaryFile>(temporaryRoot() + QStringLiteral("/corvane-list-XXXXXX"));
        QFile input;
        if (!m_spool->open() || !input.open(stdin, QIODevice::ReadOnly))
            throw Failure(QStringLiteral("Cannot keep the list from standard input in %1: %2").arg(temporaryRoot(), m_spool->errorString()));
        while (true) {
            checkInterrupted();
            const QByteArray piece = input.read(kChunk);
            if (piece.isEmpty())
                break;
            if (m_spool->write(piece) != piece.size())
                throw Failure(QStringLiteral("Cannot keep the list from standard input in %1: %2").arg(m_spool->fileName(), m_spool->errorString()));
        }
        // m_file opens the copy by name and would miss bytes still held in the spool's write
        // buffer.
        m_spool->flush();
        m_file.setFileName(m_spool->fileName());
        if (!m_file.open(QIODevice::ReadOnly))
            throw Failure(QStringLiteral("Cannot read the list %1: %2").arg(m_name, m_file.errorString()));
        return;
    }
    // Opened by its bytes: a list's own name may hold bytes that are not UTF-8.
    const int fd = ::open(nativePath(absolutePath(path)).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !m_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        throw Failure(QStringLiteral("Cannot read the list %1: %2").arg(m_name, why));
    }
}

ListFile::~ListFile() = default;

bool ListFile::next(QString* entry)
{
    while (true) {
        const qsizetype end = m_buffer.indexOf(m_separator, m_at);
        // Checked before each refill, so input without a separator cannot grow the buffer
        // endlessly. The longest entry let through has kMaxPathBytes - 1 bytes.
        if ((end < 0 ? m_buffer.size() : end) - m_at >= kMaxPathBytes)
            throw Failure(QStringLiteral("Entry %L1 of the list %2 is longer than the %L3 bytes a path may hold.")
                              .arg(m_entry + 1)
                              .arg(m_name)
                              .arg(kMaxPathBytes - 1));
        if (end < 0 && !m_end) {
            checkInterrupted();
            // Drops the entries already handed out, so only an unfinished one is carried over to
            // the next piece.
            m_buffer.remove(0, m_at);
            m_at = 0;
            const QByteArray piece = m_file.read(kChunk);
            if (m_file.error() != QFileDevice::NoError)
                throw Failure(QStringLiteral("Cannot read the list %1: %2").arg(m_name, m_file.errorString()));
            m_end = piece.isEmpty();
            m_buffer += piece;
            continue;
        }
        const qsizetype stop = end < 0 ? m_buffer.size() : end;
        // A last entry needs no separator: "a\nb" gives "a", then "b", and only the third call
        // returns false.
        if (stop == m_at && end < 0)
            return false; // the end of the list
        const QByteArray bytes = m_buffer.mid(m_at, stop - m_at);
        m_at = end < 0 ? m_buffer.size() : end + 1;
        // Counted before empty entries are skipped, so messages give the true position: in
        // "a\n\nb", "b" is entry 3.
        ++m_entry;
        if (bytes.isEmpty())
            continue;
        if (bytes.contains('\0'))
            throw Failure(QStringLiteral("Line %L1 of the list %2 holds a NUL byte, which no path can: a list of "
                                         "NUL-separated names is read with -0.")
                              .arg(m_entry)
                              .arg(m_name));
        *entry = absolutePath(decodeLocal(bytes));
        return true;
    }
}

void ListFile::checkInterrupted() const
{
    if (m_interrupted && m_interrupted())
        throw Failure(QStringLiteral("Reading the list %1 was stopped.").arg(m_name));
}

void ListFile::rewind()
{
    if (!m_file.seek(0))
        throw Failure(QStringLiteral("Cannot read the list %1 again: %2").arg(m_name, m_file.errorString()));
    // All four go back together; with m_end still true, next() would take the emptied buffer for
    // the end of the list.
    m_buffer.clear();
    m_at = 0;
    m_end = false;
    m_entry = 0;
}

QByteArray listEntry(const QString& path, bool nulSeparated)
{
    const QByteArray bytes = encodeLocal(path);
    const char separator = nulSeparated ? '\0' : '\n';
    // Empty can only mean refused, since an accepted entry holds at least its separator.
    if (bytes.contains(separator))
        return {};
    return bytes + separator;
}

} // namespace corvane
