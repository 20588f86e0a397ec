/*
 * Prints progress as trimmed lines with control bytes made visible, dropping an item whose first
 * line repeats the one before.
 */
#include "app/batch/plain_progress.h"

#include "mailers/line_rules.h"
#include "platform/visible_text.h"

namespace talvorn {

void PlainProgress::Say(std::string_view line) {
  const std::string_view text = TrimLine(line);
  if (!text.empty()) out_ << "  " << VisibleControlBytes(text) << "\n";
}

void PlainProgress::StartStep(std::string_view title) {
  // Forgotten here so that a new step says its first item even if the last step ended on the same
  // one.
  last_item_.clear();
  out_ << VisibleControlBytes(TrimLine(title)) << "\n";
}

void PlainProgress::ShowItem(std::string_view line1, std::string_view) {
  if (line1 == last_item_) return;
  last_item_ = line1;
  Say(line1);
}

void PlainProgress::ShowText(std::string_view text) { Say(text); }

void PlainProgress::ReportProblem(std::string_view message) { reporter_.Problem(message); }

}  // namespace talvorn
