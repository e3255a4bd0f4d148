/*
 * Hands a failing step's description, location and line to the reporter, if one is set.
 */
#include "engine/base/procedure.h"

#include "engine/base/errorreport.h"

namespace corvane {

void Procedure::report(const QString& description)
{
    if (m_reporter)
        m_reporter->reportError(errorReportText(description, m_location, m_line));
}

} // namespace corvane
