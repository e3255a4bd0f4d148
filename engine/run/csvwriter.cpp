/*
 * Strips the spaces around a report name, then applies displayText().
 */
#include "engine/run/csvwriter.h"

#include "engine/base/localtext.h"

namespace corvane {

QString CsvWriter::columnName(const QString& reportName) const
{
    return displayText(trimSpaces(reportName));
}

} // namespace corvane
