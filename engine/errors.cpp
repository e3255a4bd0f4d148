/*
 * Builds the Failure exception and the text of an error report, which closes with the support
 * address.
 */
#include "engine/errors.h"

#ifndef CORVANE_SUPPORT_ADDRESS
// A build may define its own address; it must be a string literal, as QStringLiteral takes it
// below.
#define CORVANE_SUPPORT_ADDRESS "support@corvane.example"
#endif

namespace corvane {

// The UTF-8 copy is made from m_description, so that member has to be initialised before m_what.
Failure::Failure(QString description)
    : m_description(std::move(description))
    , m_what(m_description.toUtf8())
{
}

QString supportAddress()
{
    return QStringLiteral(CORVANE_SUPPORT_ADDRESS);
}

QString errorReportText(const QString& description, const QString& location, int line)
{
    return description + QStringLiteral("\r\n") + location + QStringLiteral("at line ") + QString::number(line) + QStringLiteral("\r\r")
        + QStringLiteral("Please email screenshot of this message to ") + supportAddress();
}

void Procedure::report(const QString& description)
{
    if (m_reporter)
        m_reporter->reportError(errorReportText(description, m_location, m_line));
}

} // namespace corvane
