#pragma once
// The engine's run under the list's windows: the status windows of the reading, a
// window for each check of TALVORN.CFG that fails, the putting back of an interrupted
// run, the fatal report, and each step's progress in its status window.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/list/list_state.h"
#include "app/list/status_progress.h"
#include "run/board_run.h"

namespace talvorn {

class ListFrontEnd : public RunFrontEnd {
 public:
  // How the list is edited: the editor, or (tests) a script of their own.
  using EditStep = std::function<RunEdit(ListState&)>;
  ListFrontEnd(ListState& state, EditStep edit);

  void Problem(std::string_view message) override;
  void Stopped(std::string_view message) override;
  void PutBack(bool put_back, std::string_view said, std::string_view note) override;
  void Status(RunStatus status) override;
  void ConfigurationMissing(const std::string& message) override;
  void ConfigurationFailed(const ConfigurationFailure& failure) override;
  void ConfigurationWarned(const ConfigurationWarning& warning) override;
  void ConfigurationEnded() override;
  void PuttingBack(std::string_view phase, size_t done, size_t total) override;
  void PutBackEnded() override;
  void BoardPutBack(const std::vector<std::string>& notice) override;
  void DeletionsRefused() override;
  void ReadingConferencesEnded() override;
  RunEdit Edit(BoardRun& run) override;
  Progress& StepProgress() override { return progress_; }
  void HoldSignals(bool held) override;
  void Note(std::string_view text) override;
  void BoardInUse(const RunProblem& problem) override;

 private:
  ListState& state_;
  EditStep edit_;
  StatusWindowProgress progress_;
  bool put_back_window_open_ = false;
  std::string put_back_phase_;
};

// The conference list edited on the screen.
RunEdit EditOnScreen(ListState& state);

}  // namespace talvorn
