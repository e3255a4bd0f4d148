/*
 * Holds the parts of error handling that need no template: the failure exception, the sorting of
 * system write errors and the report text. A Procedure catches what a step throws and passes its
 * description to report, which adds location and line.
 */
#include "engine/base/errors.h"

#include <cerrno>

#ifndef CORVANE_SUPPORT_ADDRESS
#define CORVANE_SUPPORT_ADDRESS "support@corvane.example"
#endif

namespace corvane {

// The UTF-8 copy gives what() a pointer that lasts as long as the exception. It is made from the
// member, not the moved-from parameter, so m_description must stay declared before m_what.
Failure::Failure(QString description, Kind kind)
    : m_description(std::move(description))
    , m_what(m_description.toUtf8())
    , m_kind(kind)
{
}

Failure::Kind writeFailureKind(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EROFS:
    case EFBIG:
        return Failure::Kind::NoRoom;
    case EISDIR:
    case EACCES:
    case EPERM:
    case EBUSY:
    case ETXTBSY:
    case EEXIST:
        return Failure::Kind::NameInUse;
    default:
        return Failure::Kind::Other;
    }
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
    // Without a reporter the failure is dropped silently and the procedure still goes on.
    if (m_reporter)
        m_reporter->reportError(errorReportText(description, m_location, m_line));
}

} // namespace corvane
