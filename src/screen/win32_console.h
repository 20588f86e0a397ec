#pragma once
// The console on Windows, through the console API: a screen buffer of its own while the
// program runs, CP437 drawn as Unicode, the PC colours as the console's own, throttled
// redraws, and the console given back as it was on every way out.
#include <chrono>
#include <memory>
#include <optional>

#include "screen/console.h"

namespace talvorn {

class Win32Console : public Console {
 public:
  static constexpr std::chrono::milliseconds kFrameInterval{33};

  // Takes over the console (the standard handles, or the process's console when they are
  // redirected). Waits while the window is smaller than 80x25. Without a console it says
  // so on stderr; see ended_before_shown.
  Win32Console();
  // Gives the console back and prints the final screen's text so it stays readable.
  ~Win32Console() override;

  // Ctrl-C typed is a key, as in a terminal's raw mode. Ctrl-Break, a Ctrl-C sent by
  // another program, closing the window and logging off are recorded while signals are
  // held; otherwise Present and ReadKey throw ProgramExit{128 + the Linux signal's
  // number} (SIGINT, SIGHUP, SIGTERM), so a run ends with the same exit code on both.
  void Present(const VideoBuffer& buffer, bool force) override;
  bool FrameDue() override;
  std::optional<KeyWord> ReadKey(const VideoBuffer& buffer) override;
  std::optional<KeyWord> ReadKeyWithin(const VideoBuffer& buffer, int64_t milliseconds) override;
  void DiscardTypedAhead(const VideoBuffer& buffer) override;
  void Pause(int milliseconds) override;
  void SetCursorVisible(bool visible) override;
  void HoldSignals(bool held) override;
  // Off at the start: while on, the console's own selection with the mouse is off.
  void SetMouseReporting(bool on) override;
  MouseAt mouse_at() const override;

  // As TerminalConsole's: the exit code of a program that ends before its screen was
  // shown (1 without a console, 0 for Esc while too small, 128 + a signal).
  std::optional<int> ended_before_shown() const { return ended_before_shown_; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::optional<int> ended_before_shown_;
};

}  // namespace talvorn
