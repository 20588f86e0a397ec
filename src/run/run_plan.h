#pragma once
// The run's plan, made once from the board as read and the list as edited: the
// renumbering, the counts, and every step's files with the host paths they lead to. The
// check, the preview, the journal, the undo and the steps all read this one plan.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "model/conference_list.h"
#include "model/plan.h"
#include "model/processing_step.h"
#include "model/settings.h"
#include "platform/dos_files.h"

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

// Only reads. A StepError (a list file that names its own work files, say) says why no
// plan can be made.
std::unique_ptr<Plan> MakePlan(const PlanInputs& inputs, DosFiles& files);

}  // namespace talvorn
