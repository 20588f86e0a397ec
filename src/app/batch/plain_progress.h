#pragma once
// A step's progress as plain lines on a stream (batch mode, no screen): each step's
// title, what it is doing, and problems, which also go to TALVORN.ERR. The per-record
// lines of a long step would only scroll the terminal: each kind is said once.
#include <string>

#include <ostream>

#include "model/processing_step.h"
#include "run/board_run.h"

namespace talvorn {

// Writes to `out`; problems go to the run's reporter, as in any run.
class PlainProgress : public Progress {
 public:
  PlainProgress(std::ostream& out, RunReporter& reporter) : out_(out), reporter_(reporter) {}

  void StartStep(std::string_view title) override;
  void ShowItem(std::string_view line1, std::string_view line2) override;
  void ShowText(std::string_view text) override;
  void ReportProblem(std::string_view message) override;
  void EndStep() override {}

 private:
  void Say(std::string_view line);

  std::ostream& out_;
  RunReporter& reporter_;
  std::string last_item_;
};

}  // namespace talvorn
