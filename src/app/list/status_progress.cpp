/*
 * Turns a step's progress calls into its status window, which StartStep opens, the item and text
 * calls fill, and EndStep closes.
 */
#include "app/list/status_progress.h"

#include "app/list/report_error.h"
#include "screen/status_window.h"

namespace talvorn {

void StatusWindowProgress::StartStep(std::string_view title) { OpenStatusWindow(state_.screen, title); }

void StatusWindowProgress::ShowItem(std::string_view line1, std::string_view line2) {
  // Items come by the thousand between two of the terminal's frames.
  if (!state_.screen.FrameDue()) return;
  ShowProgress(state_.screen, line1, line2);
}

void StatusWindowProgress::ShowText(std::string_view text) { ShowStatusText(state_.screen, text); }

// The qualifier is needed: the member's name hides the free function.
void StatusWindowProgress::ReportProblem(std::string_view message) { talvorn::ReportProblem(state_, message); }

void StatusWindowProgress::EndStep() { CloseStatusWindow(state_.screen); }

}  // namespace talvorn
