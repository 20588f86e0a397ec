#pragma once
// Processing as the driver runs it: the steps in their order, the plan made from the
// state the editor left, and a step run with its reports turned into the program's own.
#include <memory>
#include <span>

#include "run/run_plan.h"
#include "app/run_state.h"
#include "model/plan.h"
#include "model/processing_step.h"

namespace talvorn {

// The plan of a run for the state as the editor left it: the renumbering, the counts,
// and every step's files with the host paths they lead to. Only reads. A StepError
// (a list file that names its own work files, say) is a fatal report.
std::unique_ptr<Plan> MakePlan(RunState& state);
// The same plan with a StepError thrown, not reported (a preview says it instead).
std::unique_ptr<Plan> MakePlanOrThrow(RunState& state);

// Runs one step under the status windows; a StepError is a fatal report.
void RunStep(RunState& state, const Plan& plan, const ProcessingStep& step);

// A StepError as the fatal report it is.
[[noreturn]] void ReportStepError(RunState& state, const StepError& error);

// Runs an action that may throw a StepError, which becomes a fatal report.
template <typename Action>
decltype(auto) ReportingStepErrors(RunState& state, Action&& action) {
  try {
    return action();
  } catch (const StepError& error) {
    ReportStepError(state, error);
  }
}

}  // namespace talvorn
