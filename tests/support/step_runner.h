#pragma once
// One processing step run on its own, as the driver runs it: under the status windows,
// with a plan made from the state as it stands, a StepError ending in the fatal report.
#include <memory>

#include "app/processing.h"
#include "app/run_state.h"
#include "model/processing_step.h"

namespace talvorn::testing {

inline void RunStep(RunState& state, const ProcessingStep& step) {
  const std::unique_ptr<const Plan> plan = MakePlan(state);
  talvorn::RunStep(state, *plan, step);
}

}  // namespace talvorn::testing
