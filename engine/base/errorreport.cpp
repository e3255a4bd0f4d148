/*
 * Builds the text of an error report from a failure's description, the procedure's location, the
 * step number and the support address.
 */
#include "engine/base/errorreport.h"

#include "engine/base/localtext.h"

#ifndef CORVANE_SUPPORT_ADDRESS
// Used unless the build defines its own, which must be a string literal to fit QStringLiteral.
#define CORVANE_SUPPORT_ADDRESS "support@corvane.example"
#endif

namespace corvane {

QString supportAddress()
{
    return QStringLiteral(CORVANE_SUPPORT_ADDRESS);
}

QString errorReportText(const QString& description, const QString& location, int line)
{
    return withinLine(description) + QStringLiteral("\r\n") + location + QStringLiteral("at line ") + QString::number(line) + QStringLiteral("\r\r")
        + QStringLiteral("Please email screenshot of this message to ") + supportAddress();
}

} // namespace corvane
