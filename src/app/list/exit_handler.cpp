#include "app/list/exit_handler.h"

#include <string>

#include "app/exit_codes.h"

namespace talvorn {
namespace {

constexpr int kBoxWidth = 37;
constexpr int kBoxLines = 10;

}  // namespace

int ExitHandler(ListState& state, const UnexpectedFailure& failure) {
  // An unexpected failure must never look like an orderly end.
  const int code = failure.code != 0 ? failure.code : 1;
  const std::string blank_line(kBoxWidth, ' ');

  Screen& screen = state.screen;
  // In a status window the box would be cut and its code line scrolled out of sight:
  // it goes to the first text area below that can hold it, the whole screen at last.
  while (screen.window_depth() > 0) {
    const Rect area = screen.TextArea();
    if (area.right - area.left + 1 >= kBoxWidth && area.bottom - area.top + 1 > kBoxLines) break;
    screen.CloseWindow();
  }
  screen.SetTextAttr(0x0E);
  screen.WriteLine();
  screen.WriteLine(blank_line);
  screen.WriteLine("  Please write this down and report  ");
  screen.WriteLine("  the info to QUORVANTI BBS as soon  ");
  screen.WriteLine("  as you have the chance!            ");
  screen.WriteLine(blank_line);
  screen.WriteLine("  Address = " + std::to_string(failure.segment) + ":" +
                   std::to_string(failure.offset) + std::string(9, ' '));
  screen.WriteLine("     Code = " + std::to_string(code) + std::string(14, ' '));
  screen.WriteLine(blank_line);
  screen.WriteLine(" Press any key when finished.....    ");
  if (!state.failure_note.empty()) {
    screen.WriteLine();
    screen.WriteLine(state.failure_note);
  }
  screen.Refresh(true);
  try {
    screen.WaitKey();
  } catch (const ProgramExit&) {
    // A signal that ends the wait must not turn the failure into exit code 0.
  }
  // The error's own number stays in the box: as an exit code it would read as another
  // outcome (1 for problems reported, 2 for the configuration ...).
  return kExitUnexpectedFailure;
}

}  // namespace talvorn
