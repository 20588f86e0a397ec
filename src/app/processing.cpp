/*
 * Plans a run from the shared state and runs single steps; a StepError from MakePlan or RunStep
 * goes through ReportingStepErrors to ReportFatalError, which throws, while MakePlanOrThrow lets
 * it pass.
 */
#include "app/processing.h"

#include "app/plain_progress.h"
#include "app/report_error.h"
#include "app/status_progress.h"

namespace talvorn {

void ReportStepError(RunState& state, const StepError& error) { ReportFatalError(state, error.what()); }

std::unique_ptr<Plan> MakePlan(RunState& state) {
  return ReportingStepErrors(state, [&] { return MakePlanOrThrow(state); });
}

std::unique_ptr<Plan> MakePlanOrThrow(RunState& state) {
  return MakePlan({state.conferences, state.settings, state.OldConferenceCount, state.MakewildRecord,
                   state.own_files().log, state.today()},
                  state.files);
}

void RunStep(RunState& state, const Plan& plan, const ProcessingStep& step) {
  StatusWindowProgress on_screen(state);
  PlainProgress plain(state);
  // Both reporters are built; the cast gives the two arms one type, so progress binds to the
  // chosen object itself.
  Progress& progress = state.plain_output != nullptr ? static_cast<Progress&>(plain) : on_screen;
  ReportingStepErrors(state, [&] { step.Run(plan, state.files, progress); });
}

}  // namespace talvorn
