#pragma once

#include <QString>
#include <QStringList>

namespace corvane {

/// The open-files dialog's result as one string: empty on cancel; one chosen file as
/// its full path; otherwise the folder, then each name, separated by NUL characters.
QString openFilesResult(const QStringList& files);

} // namespace corvane
