#include "engine/workbook/spreadsheetapplication.h"

#include "engine/base/failure.h"

#include <algorithm>

namespace corvane {

Workbook& SpreadsheetApplication::addWorkbook()
{
    // Closed workbooks are gone for good: their cells need not be kept.
    std::erase_if(m_workbooks, [](const auto& workbook) { return workbook->isClosed(); });
    m_workbooks.push_back(std::make_unique<Workbook>());
    m_active = m_workbooks.back().get();
    return *m_active;
}

Workbook& SpreadsheetApplication::activeWorkbook()
{
    if (m_active && m_active->isClosed()) {
        // Closing the active workbook makes the last one still open active.
        m_active = nullptr;
        for (auto it = m_workbooks.rbegin(); it != m_workbooks.rend() && !m_active; ++it) {
            if (!(*it)->isClosed())
                m_active = it->get();
        }
    }
    if (!m_active)
        throw Failure(QStringLiteral("Object variable or With block variable not set"));
    return *m_active;
}

void SpreadsheetApplication::quit()
{
    m_workbooks.clear();
    m_active = nullptr;
}

SpreadsheetFactory defaultSpreadsheetFactory()
{
    return [] { return std::make_unique<SpreadsheetApplication>(); };
}

} // namespace corvane
