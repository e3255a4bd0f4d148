#pragma once

#include <QStringList>

#include <memory>

namespace corvane {

class ReportPool;
class ReportSource;
class RunChoices;
class ToolDeployment;

/// The most sessions a run may have.
inline constexpr int kMaxJobs = 64;

/// The report pool a run reads with: the choices' number of sessions (0: one per core,
/// at most kMaxJobs) and time limit, on the deployed tool, asking only for the fields
/// named `keptNames` where there are any (keptFieldsRequest()).
std::unique_ptr<ReportPool> makeReportPool(const ToolDeployment& deployment, const RunChoices& choices,
    const QStringList& keptNames = {});

/// Where a run takes its reports: the report pool, through the store of reports the
/// choices name (none: the pool alone). A report read for `keptNames` is kept for runs
/// that ask for the same names, ASCII case aside.
std::unique_ptr<ReportSource> makeReportSource(const ToolDeployment& deployment, const RunChoices& choices,
    const QStringList& keptNames = {});

} // namespace corvane
