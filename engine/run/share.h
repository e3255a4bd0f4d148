#pragma once

#include "engine/exiftool/filereport.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvane {

/// The longest line a share may hold, in bytes: what the JSON Lines of a file whose
/// report is as long as a run keeps (kMaxReportBytes) can take. Each byte of a report
/// becomes at most 6 bytes in the field's value (a control as \u00XX), 6 in its line and
/// 2 in that line's base64, and each line of at least 3 bytes adds at most 12 of
/// brackets and separators; the file's path and the line's keys fit in the rest. So every
/// line a share's writer writes fits, and the merge refuses a longer one rather than hold it.
inline constexpr qint64 kMaxShareLine = 20 * qint64(kMaxReportBytes) + (1 << 20);

/// The K-th of N shares of a file list.
struct Share {
    int share = 0;
    int shares = 0;
};

/// "K/N" with 1 <= K <= N; nothing for any other text.
std::optional<Share> parseShare(QStringView text);

/// Which entries a share takes: a run of neighbours, fixed by the number of entries
/// alone, the shares differing in size by one at most.
struct ShareBounds {
    int first = 0; ///< 0-based
    int count = 0;
};
ShareBounds shareBounds(int entries, Share share);

/// Adds a path to a list's digest as the digest takes it: its bytes and a NUL.
void addPath(QCryptographicHash& hash, const QString& path);

/// The SHA-256 (hexadecimal) of entries [first, first + count) of a list: each path's
/// bytes and a NUL. The whole list's digest names the list.
QByteArray listDigest(const QStringList& entries, int first, int count);

/// What a share's JSON Lines say of themselves in their first line.
struct ShareHeader {
    Share share;
    int files = 0; ///< in the whole list
    ShareBounds bounds;
    QByteArray list;  ///< the whole list's digest
    QByteArray paths; ///< the digest of the share's own entries
    std::optional<QString> filter; ///< the filter the share was read with, if any
};

/// The share's first line: {"share": {...}}.
QString shareHeaderLine(const ShareHeader& header);
/// The header a first line holds; nothing when the line is not one.
std::optional<ShareHeader> parseShareHeader(const QByteArray& line);

/// The base name of a share's output: "extraction.K-of-N".
QString shareOutputName(Share share);

} // namespace corvane
