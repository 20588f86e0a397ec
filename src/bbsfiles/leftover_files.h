#pragma once
#include "model/processing_step.h"

namespace talvorn {

// Files that lie, before a run, under a name one of its steps creates or renames a file
// to (a temporary name, a backup, a message file's final name), left over from an earlier
// run of this or another tool. They are the board's: the first step of a run takes them
// aside with the rest of its undo data, so every later step finds its names free, and a
// roll back or an undo puts them back under their names.
inline constexpr const char* kLeftoverStepName = "TakeLeftoversAside";
const ProcessingStep& LeftoverFilesStep();

// Adds the leftovers of `plan` (planned by every other step already, its
// first_of_name made) in front of its names, as entries of no step (Plan::Leftovers),
// and moves first_of_name along with them.
void PlanLeftovers(Plan& plan, DosFiles& files);

}  // namespace talvorn
