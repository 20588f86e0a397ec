#pragma once
// A step's progress as the operator sees it: the step's status window with its progress
// lines, and problems appended to TALVORN.ERR.
#include "app/list/list_state.h"
#include "model/processing_step.h"

namespace talvorn {

class StatusWindowProgress : public Progress {
 public:
  explicit StatusWindowProgress(ListState& state) : state_(state) {}

  void StartStep(std::string_view title) override;
  void ShowItem(std::string_view line1, std::string_view line2) override;
  void ShowText(std::string_view text) override;
  void ReportProblem(std::string_view message) override;
  void EndStep() override;

 private:
  ListState& state_;
};

}  // namespace talvorn
