#include "driver/report_error.h"

#include <cerrno>
#include <optional>
#include <string>

#include "driver/exit_codes.h"
#include "driver/status_window.h"
#include "platform/failure.h"
#include "platform/system.h"

namespace talvorn {
namespace {

constexpr int kErrorLeft = 11;
constexpr int kErrorRight = 69;
constexpr uint8_t kMessageAttr = 0x4F;

void AppendToErrorFile(RunState& state, std::string_view message) {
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
  writer->WriteLine(message);
  writer->Close();
}

}  // namespace

void ReportError(RunState& state, std::string_view message, bool fatal) {
  state.ErrorsOccurred = true;
  AppendToErrorFile(state, message);
  if (!fatal) return;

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
  ReportError(state, "Error opening: " + std::string(dos_name), true);
  throw ProgramExit{kExitFatalReport};  // not reached: a fatal report ends the program
}

}  // namespace talvorn
