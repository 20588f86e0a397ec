#pragma once
// A console backend shows the video buffer and reads keys. The terminal backend draws
// on a real terminal; the scripted backend serves tests.
#include <chrono>
#include <cstdint>
#include <optional>

#include "screen/keys.h"
#include "screen/video_buffer.h"

namespace talvorn {

class Console {
 public:
  virtual ~Console() = default;

  // Shows the buffer. Without `force` a backend may skip the frame (a long run writes a
  // progress line per record; the terminal must not be what limits its speed).
  virtual void Present(const VideoBuffer& buffer, bool force) = 0;
  // Whether a frame presented now without `force` would be shown. A backend that draws
  // at a limited rate says no between its frames; a caller with a line per record to
  // show then need not fill in frames that nobody would see.
  virtual bool FrameDue() { return true; }
  // Shows the buffer, then waits for a key. None when input has ended (a closed
  // terminal): callers treat that as "quit" in the editor and as a key press elsewhere.
  virtual std::optional<KeyWord> ReadKey(const VideoBuffer& buffer) = 0;
  // The same wait for at most `milliseconds`: kKeyTimeout when no key came. A backend
  // without a clock of its own waits for the key.
  virtual std::optional<KeyWord> ReadKeyWithin(const VideoBuffer& buffer, int64_t milliseconds) {
    (void)milliseconds;
    return ReadKey(buffer);
  }
  // Shows the buffer now and drops every key typed before it was shown: keys typed while
  // a window grew or a run processed were not meant for what the screen shows now.
  // A backend whose keys are never typed ahead only shows the buffer.
  virtual void DiscardTypedAhead(const VideoBuffer& buffer) { Present(buffer, true); }
  // The exploding-open effect's step delay; the scripted backend takes none.
  virtual void Pause(int milliseconds) = 0;
  virtual void SetCursorVisible(bool visible) = 0;
  // While held, SIGHUP, SIGTERM and SIGINT are recorded but do not end the program
  // (processing is under way). Releasing them lets a recorded one end the run at the
  // next key wait.
  virtual void HoldSignals(bool held) { (void)held; }
  // Mouse reporting: off until asked for; while on, the terminal's own text selection
  // does not work.
  virtual void SetMouseReporting(bool on) { (void)on; }
  // Where the mouse key word that ReadKey gave last happened, in screen cells.
  virtual MouseAt mouse_at() const { return {}; }
  // A clock in milliseconds for pauses between keys (the digits of a number).
  virtual int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

}  // namespace talvorn
