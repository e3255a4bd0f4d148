#include "services/apptitle.h"

namespace corvane {

namespace {
QString g_title = kProductName;
}

QString shortenTitle(const QString& name)
{
    QString title = name;
    while (title.size() > 40) {
        const qsizetype blank = title.lastIndexOf(u' ');
        if (blank < 0) {
            // No blank left to cut at: cut at 40 characters.
            title.truncate(40);
            break;
        }
        title.truncate(blank);
    }
    return title;
}

void setAppTitle()
{
    g_title = shortenTitle(kProductName);
}

QString applicationTitle()
{
    return g_title;
}

} // namespace corvane
