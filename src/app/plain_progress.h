#pragma once
// A step's progress as plain lines on a stream (batch mode, no screen): each step's
// title, what it is doing, and problems, which also go to TALVORN.ERR. The per-record
// lines of a long step would only scroll the terminal: each kind is said once.
#include <string>

#include "app/run_state.h"
#include "model/processing_step.h"

namespace talvorn {

// Writes to state.plain_output; problems are reported as in any run (printed there by
// the report itself).
class PlainProgress : public Progress {
 public:
  explicit PlainProgress(RunState& state) : state_(state) {}

  void StartStep(std::string_view title) override;
  void ShowItem(std::string_view line1, std::string_view line2) override;
  void ShowText(std::string_view text) override;
  void ReportProblem(std::string_view message) override;
  void EndStep() override {}

 private:
  void Say(std::string_view line);

  RunState& state_;
  std::string last_item_;
};

}  // namespace talvorn
