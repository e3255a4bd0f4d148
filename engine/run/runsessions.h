#pragma once

#include <memory>

namespace corvane {

class ReportPool;
class ReportSource;
class RunChoices;
class ToolDeployment;

/// The most sessions a run may have.
inline constexpr int kMaxJobs = 64;

/// The report pool a run reads with: the choices' number of sessions (0: one per core,
/// at most kMaxJobs) and time limit, on the deployed tool.
std::unique_ptr<ReportPool> makeReportPool(const ToolDeployment& deployment, const RunChoices& choices);

/// Where a run takes its reports: the report pool, through the store of reports the
/// choices name (none: the pool alone).
std::unique_ptr<ReportSource> makeReportSource(const ToolDeployment& deployment, const RunChoices& choices);

} // namespace corvane
