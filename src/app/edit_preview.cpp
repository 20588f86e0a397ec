/*
 * Plans the run that the conference list stands for and returns its preview as text, with a
 * StepError or UnexpectedFailure turned into lines too.
 */
#include "app/edit_preview.h"

#include <memory>

#include "app/processing.h"
#include "run/run_preview.h"
#include "platform/failure.h"

namespace talvorn {

std::vector<std::string> PreviewOfEdits(RunState& state) {
  // Stands before the try, so it lasts through planning and preview alike.
  DosFiles::Hold hold(state.files);
  try {
    const std::unique_ptr<const Plan> plan = MakePlanOrThrow(state);
    return PreviewLines(PreviewRun(*plan, state.files));
  } catch (const StepError& error) {
    return {"The run would stop before any change:", std::string("  ") + error.what()};
  } catch (const UnexpectedFailure& failure) {
    return {"The run would stop before any change:", std::string("  ") + failure.what()};
  }
}

}  // namespace talvorn
