#pragma once
// One processing step run on its own, as the list runs it: under the status windows,
// with a plan made from the run as it stands, a StepError ending in the fatal report.
#include <memory>

#include "app/list/list_front_end.h"
#include "app/list/list_state.h"
#include "model/processing_step.h"

namespace talvorn::testing {

// False when the step stopped the run (the fatal report shown and kept).
inline bool RunStep(ListState& state, const ProcessingStep& step) {
  const std::unique_ptr<const Plan> plan = MakePlan(state);
  return plan != nullptr && talvorn::RunStep(state, *plan, step);
}

}  // namespace talvorn::testing
