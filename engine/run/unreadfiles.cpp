/*
 * Words read failures for display, shortening a single reason or listing paths with their reasons.
 */
#include "engine/run/unreadfiles.h"

#include "engine/base/localtext.h"
#include "engine/exiftool/toolterms.h"

namespace corvane {

QString failureReason(const QString& failure, const QString& path)
{
    // Replaces every occurrence of the path in its argument form; a failure without it comes back
    // unchanged.
    return QString(failure).replace(toolArgumentPath(path), QStringLiteral("it"));
}

QString unreadParagraph(const QList<QPair<QString, QString>>& unread)
{
    if (unread.isEmpty())
        return {};
    constexpr qsizetype kNamed = 20;
    QString text = QStringLiteral("\r\n\r\nThese file(s) could not be read:");
    for (qsizetype k = 0; k < unread.size() && k < kNamed; ++k)
        text += QStringLiteral("\r\n") + withinLine(unread[k].first) + QStringLiteral(" (") + withinLine(unread[k].second) + u')';
    // With 23 entries, 20 are named and "and 3 more" follows; exactly 20 add no such line.
    if (unread.size() > kNamed)
        text += QStringLiteral("\r\nand %L1 more").arg(unread.size() - kNamed);
    return text;
}

} // namespace corvane
