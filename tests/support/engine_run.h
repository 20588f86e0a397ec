#pragma once
// The engine's run driven by a test without a screen: a front end that draws nothing and
// keeps what the run said and showed, and one processing step run on its own with a
// plan made from the run as it stands.
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "model/processing_step.h"
#include "run/board_run.h"

namespace talvorn::testing {

// Maps C: to `drive_c`, fixes the date to 12/16/2026, and puts TALVORN.ERR and the
// program's directory on that drive.
void WireTestRun(BoardRun& run, const std::filesystem::path& drive_c);

// One item a step showed: its step's title and the item's two lines.
struct ProgressFrame {
  std::string title;
  std::string row2;
  std::string row4;
  bool operator==(const ProgressFrame&) const = default;
};
void PrintTo(const ProgressFrame& frame, std::ostream* out);

// Every report of the run and every step's progress, kept in order; the only question
// (the edits) is answered with none.
class RecordingFrontEnd : public RunFrontEnd, public Progress {
 public:
  // The run's reports.
  void Problem(std::string_view message) override { reports.emplace_back(message); }
  void Stopped(std::string_view message) override;
  void PutBack(bool, std::string_view said, std::string_view) override { put_back_said.emplace_back(said); }
  void Status(RunStatus shown) override { status = shown; }
  void ConfigurationMissing(const std::string& message) override { Stopped(message); }
  void ConfigurationFailed(const ConfigurationFailure& failure) override { reports.push_back(failure.message); }
  void ConfigurationWarned(const ConfigurationWarning& warning) override { reports.push_back(warning.Text()); }
  void ConfigurationEnded() override { status.reset(); }
  void PuttingBack(std::string_view, size_t, size_t) override {}
  void PutBackEnded() override {}
  void BoardPutBack(const std::vector<std::string>& notice) override { put_back_notice = notice; }
  void DeletionsRefused() override { ++deletions_refused; }
  void ReadingConferencesEnded() override { status.reset(); }
  RunEdit Edit(BoardRun&) override { return RunEdit::kUnchanged; }
  Progress& StepProgress() override { return *this; }
  void HoldSignals(bool) override {}
  void Note(std::string_view text) override { notes.emplace_back(text); }

  // The steps' progress.
  void StartStep(std::string_view title) override;
  void ShowItem(std::string_view line1, std::string_view line2) override;
  void ShowText(std::string_view text) override { status_text = text; }
  void ReportProblem(std::string_view message) override { reports.emplace_back(message); }
  void EndStep() override;

  // What TALVORN.ERR would hold: every problem and the report that stopped the run.
  std::vector<std::string> reports;
  std::optional<std::string> stopped;
  std::vector<std::string> notes;
  std::vector<std::string> put_back_said;
  std::vector<std::string> put_back_notice;
  int deletions_refused = 0;
  // What the run says it is doing, until it says that is done.
  std::optional<RunStatus> status;

  // Every item shown, under its step's title (without the blanks that pad it in a frame).
  std::vector<ProgressFrame> frames;
  // The open step's title as given, and the line it shows on its own (none once an
  // item is shown or the step ends).
  std::string step_title;
  std::string status_text;
  int steps_started = 0;
  int steps_open = 0;
};

// How a stage ended the run, or nothing when it went on.
inline std::optional<RunEnd> EndOf(const std::optional<StageEnd>& stage) {
  return stage ? std::optional<RunEnd>(stage->end) : std::nullopt;
}

// The plan for the run as it stands; one that cannot be made fails the test (thrown, with
// the refusal's words).
std::unique_ptr<Plan> PlanFor(const BoardRun& run);

// The plan for the run as it stands, and `step` run with it, as the run would take it
// on its own. False when the plan or the step stopped the run (said to `front`).
bool RunStep(BoardRun& run, RecordingFrontEnd& front, const ProcessingStep& step);

}  // namespace talvorn::testing
