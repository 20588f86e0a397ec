#pragma once
// The console on a real terminal, through ncursesw: raw mode, CP437 drawn as Unicode,
// PC colours on the terminal's 16, throttled redraws, and the terminal given back on
// every exit path.
#include <chrono>
#include <memory>
#include <optional>

#include "screen/console.h"

namespace talvorn {

class TerminalConsole : public Console {
 public:
  // A frame every 33 ms is smooth to the eye; more would make the terminal what limits a
  // long run.
  static constexpr std::chrono::milliseconds kFrameInterval{33};

  // Takes over the terminal (stdin/stdout, or /dev/tty when they are redirected). Waits
  // while the terminal is smaller than 80x25. Without a usable terminal it says so on
  // stderr; see ended_before_shown.
  TerminalConsole();
  // Gives the terminal back and prints the final screen's text so it stays readable,
  // then whatever was written to stderr meanwhile.
  ~TerminalConsole() override;

  // Present and ReadKey throw ProgramExit{128 + signal} for a SIGHUP, SIGTERM or SIGINT
  // that arrived while signals were not held (or before they were released).
  void Present(const VideoBuffer& buffer, bool force) override;
  bool FrameDue() override;
  std::optional<KeyWord> ReadKey(const VideoBuffer& buffer) override;
  std::optional<KeyWord> ReadKeyWithin(const VideoBuffer& buffer, int64_t milliseconds) override;
  void DiscardTypedAhead(const VideoBuffer& buffer) override;
  void Pause(int milliseconds) override;
  void SetCursorVisible(bool visible) override;
  void HoldSignals(bool held) override;
  // Off at the start; switched off again on every way out, a fatal signal's included.
  void SetMouseReporting(bool on) override;
  MouseAt mouse_at() const override;

  // The exit code of a program that ends before its screen was shown, the terminal
  // already given back: 1 without a usable terminal, 0 for Esc (or the end of input)
  // while it was too small, 128 + the signal that came meanwhile. Nothing else may be
  // asked of the console then.
  std::optional<int> ended_before_shown() const { return ended_before_shown_; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::optional<int> ended_before_shown_;
};

}  // namespace talvorn
