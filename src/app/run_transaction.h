#pragma once
// A processing run as one unit: the journal begun before the first change, committed
// after the last step that changes the board, and the board put back after anything that
// stops the run in between, here or at the next start.
#include <functional>

#include "app/run_state.h"
#include "model/plan.h"

namespace talvorn {

// Runs every step of `plan`. Whatever leaves a step (a fatal report, an unexpected
// failure) puts the board back before it goes on up; the screen, TALVORN.ERR and the
// words left after the screen say so.
// `run_part` runs each part ("JournalBegin", each step by name, "JournalCommit"); the
// benchmark times them there.
using RunPart = std::function<void(const char* name, const std::function<void()>& part)>;
void RunStepsAsOneUnit(RunState& state, const Plan& plan, const RunPart& run_part = {});

// At start, before the board is read: a run that was interrupted (killed, the power
// gone) is rolled back, and a window, TALVORN.ERR and, with LOG, TALVORN.LOG say so.
void FinishInterruptedRun(RunState& state);

}  // namespace talvorn
