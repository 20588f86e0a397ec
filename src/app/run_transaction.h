#pragma once
// The run as one unit (see run/run_transaction.h) under the program's screen or its
// plain output: the step's status windows or lines, the failure window, TALVORN.ERR.
#include "app/run_state.h"
#include "model/plan.h"
#include "run/run_transaction.h"

namespace talvorn {

// Whatever leaves a step (a fatal report, an unexpected failure) puts the board back
// before it goes on up; the screen, TALVORN.ERR and the words left after the screen say so.
void RunStepsAsOneUnit(RunState& state, const Plan& plan, const RunPart& run_part = {});

// At start, before the board is read: a run that was interrupted is rolled back, and a
// window, TALVORN.ERR and, with LOG, TALVORN.LOG say so.
void FinishInterruptedRun(RunState& state);

}  // namespace talvorn
