#include "app/report_error.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <string>

#include "app/exit_codes.h"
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
  if (std::ostream* errors = state.plain_errors != nullptr ? state.plain_errors : state.plain_output) {
    *errors << VisibleControlBytes(message) << "\n";
  }
  if (!state.write_nothing) AppendToErrorFile(state, message);
}

std::optional<std::string> ErrorFileWritten(const RunState& state) {
  if (state.ErrorHeaderPending) return std::nullopt;
  const std::optional<std::filesystem::path> host = state.files.Resolve(state.error_file);
  if (!host) return state.error_file;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(*host, error);
  return (error ? *host : absolute).lexically_normal().string();
}

void ReportFatalError(RunState& state, std::string_view message) {
  ShowFatalReport(state, message);
  throw ProgramExit{kExitFatalReport};
}

void ShowFatalReport(RunState& state, std::string_view message) {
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
}

void ReportOpenError(RunState& state, std::string_view dos_name) {
  ReportFatalError(state, "Error opening: " + std::string(dos_name));
}

}  // namespace talvorn
