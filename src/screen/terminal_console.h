#pragma once
// The console on a real terminal, through ncursesw: raw mode, CP437 drawn as Unicode,
// PC colours on the terminal's 16, throttled redraws, and the terminal given back on
// every exit path.
#include <memory>

#include "screen/console.h"

namespace talvorn {

class TerminalConsole : public Console {
 public:
  // Takes over the terminal. Waits (Esc quits, throwing ProgramExit) while the terminal
  // is smaller than 80x25.
  TerminalConsole();
  // Gives the terminal back and prints the final screen's text so it stays readable.
  ~TerminalConsole() override;

  void Present(const VideoBuffer& buffer, bool force) override;
  std::optional<KeyWord> ReadKey(const VideoBuffer& buffer) override;
  void Pause(int milliseconds) override;
  void SetCursorVisible(bool visible) override;
  void HoldSignals(bool held) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace talvorn
