#include "engine/run/runsessions.h"

#include "engine/exiftool/reportpool.h"
#include "engine/exiftool/storedreports.h"
#include "engine/exiftool/tooldeployment.h"
#include "engine/exiftool/toolrunner.h"
#include "engine/run/runchoices.h"

#include <QThread>

#include <algorithm>

namespace corvane {

std::unique_ptr<ReportPool> makeReportPool(const ToolDeployment& deployment, const RunChoices& choices)
{
    const int jobs = std::clamp(choices.jobs() > 0 ? choices.jobs() : QThread::idealThreadCount(), 1, kMaxJobs);
    const int seconds = std::clamp(choices.timeLimitSeconds(), 0, kMaxTimeLimitSeconds);
    return std::make_unique<ReportPool>(deployment, jobs, seconds * 1000);
}

std::unique_ptr<ReportSource> makeReportSource(const ToolDeployment& deployment, const RunChoices& choices)
{
    std::unique_ptr<ReportPool> pool = makeReportPool(deployment, choices);
    const QString named = choices.reportStore();
    const QString path = named.isEmpty() ? defaultReportStorePath() : named == u"none" ? QString() : named;
    // (a tool whose identity cannot be told is never given a kept report)
    if (path.isEmpty() || deployment.identity().isEmpty())
        return pool;
    return std::make_unique<StoredReports>(std::move(pool), std::make_unique<ReportStore>(path, reportStoreLimit()),
        deployment.identity(), choices.rereadEveryFile());
}

} // namespace corvane
