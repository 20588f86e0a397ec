/*
 * Turns a step's progress calls into trimmed plain lines on the stream, each passed through
 * VisibleControlBytes; problems are handed to the reporter instead.
 */
#include "app/batch/plain_progress.h"

#include "platform/visible_text.h"

namespace talvorn {
namespace {

// The status window's lines are padded to centre them; a plain line is not.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

void PlainProgress::Say(std::string_view line) {
  const std::string_view text = Trimmed(line);
  if (!text.empty()) out_ << "  " << VisibleControlBytes(text) << "\n";
}

void PlainProgress::StartStep(std::string_view title) {
  // Forgotten here so that a new step prints its first item even when the step before ended on the
  // same text.
  last_item_.clear();
  out_ << VisibleControlBytes(Trimmed(title)) << "\n";
}

void PlainProgress::ShowItem(std::string_view line1, std::string_view) {
  // Only a direct repeat is dropped: A, A, B, A prints A, B, A.
  if (line1 == last_item_) return;
  last_item_ = line1;
  Say(line1);
}

void PlainProgress::ShowText(std::string_view text) { Say(text); }

void PlainProgress::ReportProblem(std::string_view message) { reporter_.Problem(message); }

}  // namespace talvorn
