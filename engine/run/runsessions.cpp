#include "engine/run/runsessions.h"

#include "engine/base/localtext.h"
#include "engine/base/textvalues.h"
#include "engine/exiftool/reportpool.h"
#include "engine/exiftool/storedreports.h"
#include "engine/exiftool/tooldeployment.h"
#include "engine/exiftool/toolrunner.h"
#include "engine/run/runchoices.h"

#include <QCryptographicHash>
#include <QThread>

#include <algorithm>

namespace corvane {

std::unique_ptr<ReportPool> makeReportPool(const ToolDeployment& deployment, const RunChoices& choices,
    const QStringList& keptNames)
{
    const int jobs = std::clamp(choices.jobs() > 0 ? choices.jobs() : QThread::idealThreadCount(), 1, kMaxJobs);
    const int seconds = std::clamp(choices.timeLimitSeconds(), 0, kMaxTimeLimitSeconds);
    return std::make_unique<ReportPool>(deployment, jobs, seconds * 1000, keptFieldsRequest(keptNames));
}

namespace {

// The identity of the reports read: the tool's, and for a filtered run the names it asks
// for, as the tool compares them (ASCII letters in lower case, each once, in order).
QByteArray readingIdentity(const QByteArray& tool, const QStringList& keptNames)
{
    if (keptNames.isEmpty())
        return tool;
    QStringList names;
    for (const QString& name : keptNames)
        names.append(asciiLowerCase(name));
    names.sort();
    names.removeDuplicates();
    const QByteArray request = encodeLocal(names.join(u'\n'));
    return tool + " keeps " + QCryptographicHash::hash(request, QCryptographicHash::Sha256).toHex();
}

} // namespace

std::unique_ptr<ReportSource> makeReportSource(const ToolDeployment& deployment, const RunChoices& choices,
    const QStringList& keptNames)
{
    std::unique_ptr<ReportPool> pool = makeReportPool(deployment, choices, keptNames);
    const QString named = choices.reportStore();
    const QString path = named.isEmpty() ? defaultReportStorePath() : named == u"none" ? QString() : named;
    // (a tool whose identity cannot be told is never given a kept report)
    if (path.isEmpty() || deployment.identity().isEmpty())
        return pool;
    return std::make_unique<StoredReports>(std::move(pool), std::make_unique<ReportStore>(path, reportStoreLimit()),
        readingIdentity(deployment.identity(), keptNames), choices.rereadEveryFile());
}

} // namespace corvane
