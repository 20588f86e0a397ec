#include "driver/report_error.h"

#include <cerrno>
#include <optional>
#include <string>

#include "driver/exit_codes.h"
#include "screen/status_window.h"
#include "platform/failure.h"
#include "platform/system.h"
#include "platform/visible_text.h"

namespace talvorn {
namespace {

constexpr int kErrorLeft = 11;
constexpr int kErrorRight = 69;
constexpr uint8_t kMessageAttr = 0x4F;

void AppendToErrorFile(RunState& state, std::string_view message) {
  // A run that only looks (the check's reading of the board) keeps no error file.
  if (state.error_file.empty()) return;
  std::optional<TextWriter> writer = state.files.AppendText(state.error_file);
  int error = errno;
  // Only a missing file is created: an existing one that will not open keeps its reports.
  if (!writer && !state.files.FileExists(state.error_file)) {
    writer = state.files.CreateText(state.error_file);
    error = errno;
  }
  if (!writer) ThrowSystemFailure(error, FailureSite::kOpen, state.error_file);
  if (state.ErrorHeaderPending) {
    writer->WriteLine(std::string(78, '-'));
    writer->WriteLine(kBanner);
    writer->WriteLine("Date: " + FormatDate(state.today()));
    state.ErrorHeaderPending = false;
  }
  writer->WriteLine("");
  writer->WriteLine(VisibleControlBytes(message));
  writer->Close();
}

}  // namespace

void ReportProblem(RunState& state, std::string_view message) {
  state.ErrorsOccurred = true;
  if (state.plain_output != nullptr) *state.plain_output << VisibleControlBytes(message) << "\n";
  AppendToErrorFile(state, message);
}

void ReportFatalError(RunState& state, std::string_view message) {
  ReportProblem(state, message);

  Screen& screen = state.screen;
  // The window is narrower than some messages (long paths); the file holds them whole
  // and the window shows what fits from the start.
  ShowErrorWindow(screen, kErrorLeft, kErrorRight, message, kMessageAttr);
  // Back in whatever text area the caller had: the whole screen or its status window.
  screen.SetTextAttr(state.SavedTextAttr);
  screen.ClearArea();
  screen.WriteLine();
  screen.WriteLine("See TALVORN.ERR for error message!");
  screen.WriteLine();
  screen.SetCursorVisible(true);
  screen.Refresh(true);
  throw ProgramExit{kExitFatalReport};
}

void ReportOpenError(RunState& state, std::string_view dos_name) {
  ReportFatalError(state, "Error opening: " + std::string(dos_name));
}

}  // namespace talvorn
