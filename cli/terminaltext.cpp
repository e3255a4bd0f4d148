#include "cli/terminaltext.h"

#include "engine/base/localtext.h"

#include <QStringList>

namespace corvane {

QByteArray terminalText(const QString& text)
{
    // A message's own line breaks: CR LF, and the lone CR of an error report's
    // paragraphs. Names and reasons reach a message withinLine(), without any.
    QStringList lines;
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        for (const QString& piece : line.split(u'\r'))
            lines.append(escapedForTerminal(piece));
    }
    return encodeLocal(lines.join(u'\n'));
}

QByteArray terminalItem(const QString& text)
{
    return encodeLocal(escapedForTerminal(text));
}

} // namespace corvane
