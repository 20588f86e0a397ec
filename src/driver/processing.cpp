/*
 * Turns the settings and the conference list into a plan of files, then carries that plan out. One
 * ordered table of steps serves both halves: MakePlanOrThrow asks each step to list its files, and
 * RunSteps later runs the same steps in the same order against the finished plan. The plan must
 * therefore be complete before the first step runs.
 */
#include "driver/processing.h"

#include <array>
#include <set>
#include <string>

#include "bbsfiles/allusers_update.h"
#include "bbsfiles/bbs_snapshot.h"
#include "bbsfiles/leftover_files.h"
#include "bbsfiles/makewild_update.h"
#include "bbsfiles/message_base.h"
#include "bbsfiles/nodeinfo_update.h"
#include "bbsfiles/seclevel_update.h"
#include "bbsfiles/action_log.h"
#include "bbsfiles/confdesc_rewrite.h"
#include "driver/plain_progress.h"
#include "driver/report_error.h"
#include "driver/run_journal.h"
#include "driver/status_progress.h"
#include "mailers/mailer_files.h"
#include "mailers/tnet_files.h"
#include "mailers/tomcat_file.h"
#include "platform/replace_file.h"

namespace talvorn {

// The array is static, so the returned span stays valid after the call. Its order is both the
// listing order and the running order.
std::span<const ProcessingStep* const> ProcessingSteps() {
  static const std::array<const ProcessingStep*, 11> steps = {
      &LeftoverFilesStep(),   &ConfDescRewriteStep(), &MakewildUpdateStep(), &NodeInfoUpdateStep(), &SecLevelUpdateStep(),
      &AllUsersUpdateStep(),  &MessageBaseUpdateStep(), &TomCatFileStep(),   &MailerFilesStep(),
      &TNetFilesStep(),       &ActionLogStep()};
  return steps;
}

void ReportStepError(RunState& state, const StepError& error) { ReportFatalError(state, error.what()); }

std::unique_ptr<Plan> MakePlan(RunState& state) {
  return ReportingStepErrors(state, [&] { return MakePlanOrThrow(state); });
}

// The paths, date and aside directory are filled in before any step lists its files, since
// ListFiles is handed this same plan.
std::unique_ptr<Plan> MakePlanOrThrow(RunState& state) {
  auto plan = std::make_unique<Plan>(state.conferences, state.settings, state.OldConferenceCount);
  plan->user_path = UserPath(state.MakewildRecord);
  plan->node_info_path = NodeInfoPath(state.MakewildRecord);
  plan->log_file = state.own_files().log;
  plan->today = state.today();
  plan->aside_directory = ChooseAsideDirectory(state.files, state.settings.WildCatDir);
  for (const ProcessingStep* step : ProcessingSteps()) step->ListFiles(*plan, state.files);
  // A file with an empty name, or one that does not resolve, stays in the plan without a host
  // path.
  for (PlannedFile& file : plan->files) {
    if (file.name.empty()) continue;
    if (const std::optional<DosFiles::HostEntry> entry = state.files.ResolveEntry(file.name)) {
      plan->SetHostPath(file, entry->directory, entry->name);
    }
  }
  PlanLeftovers(*plan, state.files);
  // The journal (a line or so per name) and, beside whatever goes aside, a directory of
  // undo data with its marker.
  const std::string& wildcat_dir = state.settings.WildCatDir;
  // Ten planned files ask for 4096 + 960 = 5056 bytes. The journal's name ends in the last
  // character of the aside directory, which must not be empty.
  plan->extra_room.push_back({wildcat_dir, 1, 4096 + 96 * plan->files.size(), wildcat_dir + "TALVORN.JN" + plan->aside_directory.back()});
  for (const std::string& aside : AsideDirectoriesOf(*plan)) {
    // The parent keeps its separator: "C:\WC\X" gives "C:\WC\". Without a separator, npos + 1
    // wraps to 0 and the parent is empty.
    const size_t split = aside.find_last_of("\\/:");
    plan->extra_room.push_back({aside.substr(0, split + 1), 2, 4096, aside});
  }
  return plan;
}

void RunStep(RunState& state, const Plan& plan, const ProcessingStep& step) {
  StatusWindowProgress on_screen(state);
  PlainProgress plain(state);
  // The cast gives both arms the common base type, so the reference binds to the chosen object and
  // not to a copy.
  Progress& progress = state.plain_output != nullptr ? static_cast<Progress&>(plain) : on_screen;
  ReportingStepErrors(state, [&] { step.Run(plan, state.files, progress); });
}

void RunSteps(RunState& state, const Plan& plan) {
  for (const ProcessingStep* step : ProcessingSteps()) RunStep(state, plan, *step);
}

}  // namespace talvorn
