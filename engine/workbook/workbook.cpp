/*
 * Saves the sheet through the chosen format; a save that throws leaves the previous results
 * unchanged.
 */
#include "engine/workbook/workbook.h"

namespace corvane {

void Workbook::saveAs(const QString& fileName)
{
    const SavedSheet saved = m_format->save(fileName, m_sheet.data());
    m_savedPath = saved.path;
    m_largerFormat = saved.largerFormat;
    m_sheetCount = saved.sheets;
}

} // namespace corvane
