#include "driver/processing.h"

#include <array>

#include "bbsfiles/allusers_update.h"
#include "bbsfiles/bbs_snapshot.h"
#include "bbsfiles/makewild_update.h"
#include "bbsfiles/message_base.h"
#include "bbsfiles/nodeinfo_update.h"
#include "bbsfiles/seclevel_update.h"
#include "conferences/action_log.h"
#include "conferences/confdesc_rewrite.h"
#include "driver/report_error.h"
#include "driver/status_progress.h"
#include "mailers/mailer_files.h"
#include "mailers/tnet_files.h"
#include "mailers/tomcat_file.h"

namespace talvorn {

std::span<const ProcessingStep* const> ProcessingSteps() {
  static const std::array<const ProcessingStep*, 10> steps = {
      &ConfDescRewriteStep(), &MakewildUpdateStep(), &NodeInfoUpdateStep(), &SecLevelUpdateStep(),
      &AllUsersUpdateStep(),  &MessageBaseUpdateStep(), &TomCatFileStep(),   &MailerFilesStep(),
      &TNetFilesStep(),       &ActionLogStep()};
  return steps;
}

void ReportStepError(RunState& state, const StepError& error) { ReportFatalError(state, error.what()); }

std::unique_ptr<Plan> MakePlan(RunState& state) {
  auto plan = std::make_unique<Plan>(state.conferences, state.settings, state.OldConferenceCount);
  plan->user_path = UserPath(state.MakewildRecord);
  plan->node_info_path = NodeInfoPath(state.MakewildRecord);
  plan->log_file = FileBesideProgram(state.program_path, "TALVORN.LOG");
  plan->today = state.today();
  ReportingStepErrors(state, [&] {
    for (const ProcessingStep* step : ProcessingSteps()) step->ListFiles(*plan, state.files);
  });
  for (PlannedFile& file : plan->files) {
    if (file.name.empty()) continue;
    if (std::optional<DosFiles::HostEntry> entry = state.files.ResolveEntry(file.name)) {
      plan->SetHostPath(file, entry->directory, std::move(entry->name));
    }
  }
  return plan;
}

void RunStep(RunState& state, const Plan& plan, const ProcessingStep& step) {
  StatusWindowProgress progress(state);
  ReportingStepErrors(state, [&] { step.Run(plan, state.files, progress); });
}

void RunSteps(RunState& state, const Plan& plan) {
  for (const ProcessingStep* step : ProcessingSteps()) RunStep(state, plan, *step);
}

}  // namespace talvorn
