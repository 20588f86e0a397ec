/*
 * Lets a test drive the engine without a screen. WireTestRun ties a BoardRun to a test directory,
 * and must come before a plan is made if the plan is to see that drive and date. RunStep then
 * makes a fresh plan and runs one step, whose progress and stop message land in the
 * RecordingFrontEnd.
 */
#include "support/engine_run.h"

#include <memory>
#include <stdexcept>
#include <utility>

namespace talvorn::testing {

void WireTestRun(BoardRun& run, const std::filesystem::path& drive_c) {
  run.files.drives().Map('C', drive_c);
  run.today = [] { return DosDate{2026, 12, 16}; };
  run.error_file = (drive_c / "talvorn.err").string();
  run.program_path = drive_c / "TALVORN" / "talvorn";
}

// GoogleTest finds this by argument lookup, so it must stay in ProgressFrame's namespace.
void PrintTo(const ProgressFrame& frame, std::ostream* out) {
  *out << "{" << frame.title << " | " << frame.row2 << " | " << frame.row4 << "}";
}

void RecordingFrontEnd::Stopped(std::string_view message) {
  reports.emplace_back(message);
  stopped = message;
}

void RecordingFrontEnd::StartStep(std::string_view title) {
  step_title = title;
  status_text.clear();
  ++steps_started;
  ++steps_open;
}

void RecordingFrontEnd::ShowItem(std::string_view line1, std::string_view line2) {
  // Only the view is trimmed, so step_title keeps its padding for the next item.
  std::string_view title = step_title;
  while (!title.empty() && title.front() == ' ') title.remove_prefix(1);
  while (!title.empty() && title.back() == ' ') title.remove_suffix(1);
  frames.push_back({std::string(title), std::string(line1), std::string(line2)});
  status_text.clear();
}

void RecordingFrontEnd::EndStep() {
  --steps_open;
  step_title.clear();
  status_text.clear();
}

std::unique_ptr<Plan> PlanFor(const BoardRun& run) {
  PlanMade made = MakePlan(run);
  // Thrown, as there is no front end here to tell.
  if (made.refused) throw std::runtime_error("no plan: " + made.refused->message);
  return std::move(made.plan);
}

bool RunStep(BoardRun& run, RecordingFrontEnd& front, const ProcessingStep& step) {
  PlanMade made = MakePlan(run);
  // Checked first, since the plan is dereferenced below.
  if (made.refused) {
    front.Stopped(made.refused->message);
    return false;
  }
  if (MaybeStop stop = step.Run(*made.plan, run.files, front)) {
    front.Stopped(stop->message);
    return false;
  }
  return true;
}

}  // namespace talvorn::testing
