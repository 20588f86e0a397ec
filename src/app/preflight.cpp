#include "app/preflight.h"

#include <set>

#include "app/report_error.h"

namespace talvorn {

namespace fs = std::filesystem;

void CheckPlan(RunState& state, const Plan& plan, const DirectoryProbe& writable) {
  const OwnFiles own = state.own_files();
  const RunProblems problems =
      FindPlanProblems(state.files, plan, {own.configuration, own.log, state.error_file}, writable, 1);
  if (problems.empty()) return;
  for (const std::string& note : problems.front().notes) ReportProblem(state, note);
  ReportFatalError(state, problems.front().message);
}

void PreflightCheck(RunState& state, const Plan& plan) {
  CheckPlan(state, plan, [&](const fs::path& directory) { return state.files.HostDirectoryWritable(directory); });
}

void ReportFilesLeftUnderTemporaryNames(RunState& state, const Plan& plan) {
  try {
    std::set<fs::path> reported;
    for (const PlannedFile& file : plan.files) {
      if (file.temporary_for.empty() || !state.files.FileExists(file.name)) continue;
      // A new version cut short beside the intact file is only a leftover.
      if (file.use == FileUse::kCreate && state.files.FileExists(file.temporary_for)) continue;
      const std::optional<fs::path> path = state.files.Resolve(file.name);
      if (!path || !reported.insert(*path).second) continue;
      ReportProblem(state, "Left under a temporary name: " + std::string(file.ReportedName()) + " (for " +
                                std::string(file.temporary_for) + ")");
    }
  } catch (...) {
    // The failure being reported is the one that counts; this is a courtesy on top.
  }
}

}  // namespace talvorn
