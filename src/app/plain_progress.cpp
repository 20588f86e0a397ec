/*
 * Prints a step's progress as trimmed lines with control bytes made visible, and prints none when
 * the state has no plain output.
 */
#include "app/plain_progress.h"

#include "app/report_error.h"
#include "mailers/line_rules.h"
#include "platform/visible_text.h"

namespace talvorn {

void PlainProgress::Say(std::string_view line) {
  if (state_.plain_output == nullptr) return;
  const std::string_view text = TrimLine(line);
  if (!text.empty()) *state_.plain_output << "  " << VisibleControlBytes(text) << "\n";
}

void PlainProgress::StartStep(std::string_view title) {
  // Forgotten at each step, so a new step may open with the line the last one ended on.
  last_item_.clear();
  if (state_.plain_output != nullptr) *state_.plain_output << VisibleControlBytes(TrimLine(title)) << "\n";
}

void PlainProgress::ShowItem(std::string_view line1, std::string_view) {
  // Only the line just before is compared: A, A, B, A comes out as A, B, A.
  if (line1 == last_item_) return;
  last_item_ = line1;
  Say(line1);
}

void PlainProgress::ShowText(std::string_view text) { Say(text); }

void PlainProgress::ReportProblem(std::string_view message) { talvorn::ReportProblem(state_, message); }

}  // namespace talvorn
