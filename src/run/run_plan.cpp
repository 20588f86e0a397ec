/*
 * Builds the one plan that the rest of a run works from. MakePlan sets the paths and the aside
 * directory, then lets each step of ProcessingSteps list its files in run order. Once that list is
 * complete it looks up the host paths and works out the first entry of each name, the leftovers
 * and the extra room. A step that refuses ends the planning at once, and the half-filled plan is
 * dropped.
 */
#include "run/run_plan.h"

#include <array>
#include <string>
#include <utility>

#include "bbsfiles/action_log.h"
#include "bbsfiles/allusers_update.h"
#include "bbsfiles/bbs_snapshot.h"
#include "bbsfiles/confdesc_rewrite.h"
#include "bbsfiles/leftover_files.h"
#include "bbsfiles/makewild_update.h"
#include "bbsfiles/message_base.h"
#include "bbsfiles/nodeinfo_update.h"
#include "bbsfiles/seclevel_update.h"
#include "model/plan_routes.h"
#include "run/journal/aside_directories.h"
#include "mailers/mailer_files.h"
#include "mailers/tnet_files.h"
#include "mailers/tomcat_file.h"
#include "model/own_file_names.h"

namespace talvorn {

std::span<const ProcessingStep* const> ProcessingSteps() {
  // Static, because the returned span only points at this array. The size must match the list: a
  // larger one leaves null pointers that MakePlan would call through.
  static const std::array<const ProcessingStep*, 11> steps = {
      &LeftoverFilesStep(),   &ConfDescRewriteStep(), &MakewildUpdateStep(), &NodeInfoUpdateStep(), &SecLevelUpdateStep(),
      &AllUsersUpdateStep(),  &MessageBaseUpdateStep(), &TomCatFileStep(),   &MailerFilesStep(),
      &TNetFilesStep(),       &ActionLogStep()};
  return steps;
}

PlanMade MakePlan(const PlanInputs& inputs, DosFiles& files) {
  auto plan = std::make_unique<Plan>(inputs.conferences, inputs.settings, inputs.old_conference_count);
  plan->user_path = UserPath(inputs.makewild_record);
  plan->node_info_path = NodeInfoPath(inputs.makewild_record);
  plan->log_file = inputs.log_file;
  plan->today = inputs.today;
  plan->aside_directory = ChooseAsideDirectory(files, inputs.settings.WildCatDir);
  for (const ProcessingStep* step : ProcessingSteps()) {
    if (MaybeStop stop = step->ListFiles(*plan, files)) return {nullptr, RunProblem{stop->message, {}}};
  }
  for (PlannedFile& file : plan->files) {
    if (file.name.empty()) continue;
    // A name that resolves to nothing gets no host path here, and planning goes on.
    if (const std::optional<DosFiles::HostEntry> entry = files.ResolveEntry(file.name)) {
      plan->SetHostPath(file, entry->directory, entry->name);
    }
  }
  plan->first_of_name = FindFirstOfEachName(*plan);
  PlanLeftovers(*plan, files);
  // The journal (a line or so per name) and, beside whatever goes aside, a directory of
  // undo data with its marker.
  const std::string& wildcat_dir = inputs.settings.WildCatDir;
  // The journal's name takes its letter from the aside directory, so the two stay paired. With 100
  // listed entries the size is 4096 + 96 * 100 = 13696.
  plan->extra_room.push_back({wildcat_dir, 1, 4096 + 96 * plan->files.size(), wildcat_dir + JournalName(LetterOf(plan->aside_directory))});
  for (const std::string& aside : AsideDirectoriesOf(*plan)) {
    plan->extra_room.push_back({std::string(SplitDosName(aside).directory), 2, 4096, aside});
  }
  return {std::move(plan), std::nullopt};
}

}  // namespace talvorn
