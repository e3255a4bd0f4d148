#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace corvane {

/// A file's failure (a time limit) as the end paragraph names it: "it" for its path.
QString failureReason(const QString& failure, const QString& path);

/// The completion message's paragraph on files that could not be read: the first 20
/// with their reasons, then how many more.
QString unreadParagraph(const QList<QPair<QString, QString>>& unread);

} // namespace corvane
