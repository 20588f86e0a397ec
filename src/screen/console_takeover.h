#pragma once
// How a real console is taken over, on either system: opened, then, while it is too
// small for the screen, shown a request to make it larger and nothing else read or
// changed. `State` is a console's inner state (TerminalConsole's, Win32Console's).
#include <optional>

#include "platform/failure.h"
#include "screen/keys.h"

namespace talvorn {

// None once the screen can be shown; otherwise the console is given back and this is the
// program's exit code: 0 for Esc or the end of input, the code of a console that could
// not be opened or of a signal that came meanwhile.
template <typename State>
std::optional<int> TakeOverConsole(State& state) {
  try {
    state.Open();
    while (state.too_small) {
      state.CheckSignals();
      state.Draw();
      const std::optional<KeyWord> key = state.ReadOnce();
      if (state.input_ended || key == kKeyEsc) {
        state.Close();
        return 0;
      }
    }
  } catch (const ProgramExit& end) {
    state.Close();
    return end.exit_code;
  } catch (...) {
    state.Close();
    throw;
  }
  return std::nullopt;
}

}  // namespace talvorn
