/*
 * Divides a file list into shares and writes and reads the first line by which a share tells what
 * it holds. The bounds follow from the entry count and K/N alone, so a reader can compute them
 * again and compare them with the header's. Digests of the paths tie a share to its list.
 */
#include "engine/run/share.h"

#include "engine/base/localtext.h"
#include "engine/base/paths.h"
#include "engine/run/jsonlines.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

namespace corvane {

std::optional<Share> parseShare(QStringView text)
{
    const qsizetype slash = text.indexOf(u'/');
    if (slash < 0)
        return std::nullopt;
    bool shareOk = false, sharesOk = false;
    const int share = text.left(slash).toInt(&shareOk);
    const int shares = text.mid(slash + 1).toInt(&sharesOk);
    // With K at least 1 and at most N, N cannot be zero or negative either. "1/2/3" has already
    // failed, since "2/3" is not a number.
    if (!shareOk || !sharesOk || share < 1 || share > shares)
        return std::nullopt;
    return Share { share, shares };
}

ShareBounds shareBounds(int entries, Share share)
{
    // The product is taken in 64 bits, as entries times K can pass an int. Ten entries in 3 shares
    // start at 0, 3 and 6 and end at 10, so the sizes are 3, 3 and 4.
    const auto start = [&](int k) { return int(qint64(entries) * (k - 1) / share.shares); };
    return { start(share.share), start(share.share + 1) - start(share.share) };
}

void addPath(QCryptographicHash& hash, const QString& path)
{
    hash.addData(encodeLocal(path));
    // The NUL keeps "ab", "c" from giving the same digest as "a", "bc".
    hash.addData(QByteArrayView("\0", 1));
}

QByteArray listDigest(const QStringList& entries, int first, int count)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int i = first; i < first + count; ++i)
        addPath(hash, entries[i]);
    return hash.result().toHex();
}

QString shareHeaderLine(const ShareHeader& header)
{
    // Written by hand to keep the keys in this order: which share, then of what.
    // A filter typed with bytes that are not UTF-8 shows them as Latin-1 letters, and
    // carries its bytes in base64 as JSON Lines carry a name's.
    QByteArray filter = header.filter
        ? QJsonDocument(QJsonArray { displayText(*header.filter) }).toJson(QJsonDocument::Compact).chopped(1).mid(1)
        : QByteArray("null");
    if (header.filter && holdsLoneSurrogates(*header.filter))
        filter += ", \"filter_base64\": \"" + encodeLocal(*header.filter).toBase64() + '"';
    // The three texts go in through one arg() call, so a "%1" typed in the filter stays as it is.
    return QStringLiteral("{\"share\": %1, \"shares\": %2, \"first\": %3, \"count\": %4, \"files\": %5, "
                          "\"paths\": \"%6\", \"list\": \"%7\", \"filter\": %8}")
        .arg(header.share.share)
        .arg(header.share.shares)
        .arg(header.bounds.first + 1)
        .arg(header.bounds.count)
        .arg(header.files)
        .arg(QString::fromLatin1(header.paths), QString::fromLatin1(header.list), QString::fromUtf8(filter));
}

std::optional<ShareHeader> parseShareHeader(const QByteArray& line)
{
    const QJsonDocument document = QJsonDocument::fromJson(line);
    const QJsonObject object = document.object();
    // A number missing or of another type becomes -1, which the checks below refuse.
    const auto number = [&](const char* key) { return object.value(QLatin1String(key)).toInt(-1); };
    if (!document.isObject() || object.contains(QStringLiteral("file")) || number("share") < 1)
        return std::nullopt;
    ShareHeader header;
    header.share = { number("share"), number("shares") };
    header.files = number("files");
    // `first` is 1-based in the line and 0-based in memory.
    header.bounds = { number("first") - 1, number("count") };
    header.list = object.value(QStringLiteral("list")).toString().toLatin1();
    header.paths = object.value(QStringLiteral("paths")).toString().toLatin1();
    const QJsonValue filter = object.value(QStringLiteral("filter"));
    if (filter.isString()) {
        QString text = filter.toString();
        if (!textFromBase64(object.value(QStringLiteral("filter_base64")), &text))
            return std::nullopt;
        header.filter = text;
    }
    // A SHA-256 in hexadecimal has 64 digits. A run without a filter must say null: a header
    // lacking the key is refused.
    if (header.share.share > header.share.shares || header.files < 0 || header.bounds.first < 0 || header.bounds.count < 0
        || header.list.size() != 64 || header.paths.size() != 64 || !(filter.isString() || filter.isNull()))
        return std::nullopt;
    return header;
}

QString shareOutputName(Share share)
{
    return QStringLiteral("extraction.%1-of-%2").arg(share.share).arg(share.shares);
}

} // namespace corvane
