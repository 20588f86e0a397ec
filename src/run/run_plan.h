#pragma once
// The run's plan, made once from the board as read and the list as edited: the
// renumbering, the counts, and every step's files with the host paths they lead to. The
// check, the preview, the journal, the undo and the steps all read this one plan.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "model/conference_list.h"
#include "model/plan.h"
#include "model/processing_step.h"
#include "model/settings.h"
#include "platform/dos_files.h"
#include "run/run_problem.h"

namespace talvorn {

// Every processing step, in the order a run takes them.
std::span<const ProcessingStep* const> ProcessingSteps();

// What a plan is made from.
struct PlanInputs {
  const ConferenceList& conferences;  // as the edits left them
  const Settings& settings;
  uint16_t old_conference_count = 0;
  std::span<const uint8_t> makewild_record;  // MAKEWILD.DAT's first record, as read
  std::string log_file;                      // TALVORN.LOG, for the action log
  DosDate today;
};

// A plan, or the report that says why none can be made (a step refusing the board as it
// stands: a list file that names its own work files, say).
struct PlanMade {
  std::unique_ptr<Plan> plan;  // none when refused
  std::optional<RunProblem> refused;
};

// Only reads.
PlanMade MakePlan(const PlanInputs& inputs, DosFiles& files);

}  // namespace talvorn
