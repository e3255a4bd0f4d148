#include "cli/terminalview.h"

#include "engine/base/localtext.h"

#include <QStringList>

namespace corvane {

QByteArray terminalText(const QString& text)
{
    QStringList lines = text.split(QStringLiteral("\r\n"));
    for (QString& line : lines)
        line = escapedForTerminal(line);
    return encodeLocal(lines.join(u'\n'));
}

} // namespace corvane
