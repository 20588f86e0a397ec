#include "app/list/report_error.h"

#include "screen/status_window.h"

namespace talvorn {
namespace {

constexpr int kErrorLeft = 11;
constexpr int kErrorRight = 69;
constexpr uint8_t kMessageAttr = 0x4F;

}  // namespace

void ReportProblem(ListState& state, std::string_view message) {
  state.errors_occurred = true;
  if (!state.run.write_nothing) {
    state.error_file.Append(state.run.files, state.run.error_file, state.run.today(), message);
  }
}

std::optional<std::string> ErrorFileWritten(const ListState& state) {
  return state.error_file.Written(state.run.files, state.run.error_file);
}

void ShowFatalReport(ListState& state, std::string_view message) {
  ReportProblem(state, message);

  Screen& screen = state.screen;
  // The window is narrower than some messages (long paths); the file holds them whole
  // and the window shows what fits from the start.
  ShowErrorWindow(screen, kErrorLeft, kErrorRight, message, kMessageAttr);
  // Back in whatever text area the caller had: the whole screen or its status window.
  screen.SetTextAttr(state.saved_text_attr);
  screen.ClearArea();
  screen.WriteLine();
  screen.WriteLine("See TALVORN.ERR for error message!");
  screen.WriteLine();
  screen.SetCursorVisible(true);
  screen.Refresh(true);
}

}  // namespace talvorn
