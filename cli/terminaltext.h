#pragma once

#include <QByteArray>
#include <QString>

namespace corvane {

/// A message for the terminal: its own line breaks (CR LF, and an error report's lone
/// CR) as LF, and within each line every control character escaped, so that no name can
/// move the cursor or change colours. Names and reasons in a message come withinLine().
QByteArray terminalText(const QString& text);
/// One name or reason for the terminal: every control character escaped, a line break
/// included, so that it stays on its line.
QByteArray terminalItem(const QString& text);

} // namespace corvane
