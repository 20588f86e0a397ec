#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "model/processing_step.h"

namespace talvorn::testing {

// Keeps what a step tells its Progress, one line an event ("start: title", "item: a | b",
// "text: t", "problem: p", "end").
class RecordingProgress : public Progress {
 public:
  void StartStep(std::string_view title) override { events.push_back("start: " + std::string(title)); }
  void ShowItem(std::string_view line1, std::string_view line2) override {
    events.push_back("item: " + std::string(line1) + " | " + std::string(line2));
  }
  void ShowText(std::string_view text) override { events.push_back("text: " + std::string(text)); }
  void ReportProblem(std::string_view message) override { events.push_back("problem: " + std::string(message)); }
  void EndStep() override { events.push_back("end"); }

  std::vector<std::string> events;
};

}  // namespace talvorn::testing
