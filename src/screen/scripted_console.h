#pragma once
// The console for tests: keys come from a list, no delays are taken, and every frame is
// kept readable. Running out of keys throws ScriptExhausted (a test failure, never a
// hang) unless the script says input ends there.
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "screen/console.h"

namespace talvorn {

struct ScriptExhausted : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class ScriptedConsole : public Console {
 public:
  ScriptedConsole() = default;
  explicit ScriptedConsole(std::vector<KeyWord> keys);

  void AddKeys(const std::vector<KeyWord>& keys);
  // A mouse key word (kKeyMouseClick ...) on a screen cell.
  void AddMouse(KeyWord key, MouseAt at);
  // The clock moves on by `milliseconds` before the next key is read.
  void AddPause(int64_t milliseconds);
  // Keys typed before the next screen is shown (while a window grows, a run processes):
  // the next key waits get them first, unless the program drops them as typed ahead.
  void TypeAhead(const std::vector<KeyWord>& keys);
  // After the listed keys, ReadKey reports ended input instead of throwing.
  void EndInputAfterKeys() { end_input_ = true; }

  void Present(const VideoBuffer& buffer, bool force) override;
  std::optional<KeyWord> ReadKey(const VideoBuffer& buffer) override;
  // A pause of the script that lasts the wait ends it; the rest of the pause stays. A
  // wait that ends so is no key wait in screens_at_keys(), so marks counted in keys hold.
  std::optional<KeyWord> ReadKeyWithin(const VideoBuffer& buffer, int64_t milliseconds) override;
  void Pause(int milliseconds) override;
  void DiscardTypedAhead(const VideoBuffer& buffer) override;
  void SetCursorVisible(bool visible) override { cursor_visible_ = visible; }
  void SetMouseReporting(bool on) override { mouse_reporting_ = on; }
  MouseAt mouse_at() const override { return mouse_at_; }
  int64_t NowMs() override { return now_ms_; }

  bool mouse_reporting() const { return mouse_reporting_; }
  bool cursor_visible() const { return cursor_visible_; }
  size_t keys_left() const;
  int pauses() const { return pauses_; }
  // The keys typed ahead that were dropped, and those still waiting.
  size_t typed_ahead_dropped() const { return typed_ahead_dropped_; }
  size_t typed_ahead_left() const { return typed_ahead_.size(); }
  // The buffer as it was each time a key was read (the screen the user saw).
  const std::vector<VideoBuffer>& screens_at_keys() const { return screens_at_keys_; }
  // The last buffer shown.
  const VideoBuffer& last() const { return last_; }

  // Row text of a buffer as UTF-8 is not needed: tests compare CP437 bytes directly.
  static std::string Text(const VideoBuffer& buffer, int row) { return buffer.RowText(row); }

 private:
  struct Step {
    KeyWord key = 0;
    MouseAt at;
    int64_t pause_ms = 0;  // a pause, not a key, when above 0
  };
  std::deque<Step> keys_;
  std::deque<KeyWord> typed_ahead_;
  size_t typed_ahead_dropped_ = 0;
  bool end_input_ = false;
  bool mouse_reporting_ = false;
  MouseAt mouse_at_;
  int64_t now_ms_ = 0;
  bool cursor_visible_ = true;
  int pauses_ = 0;
  std::vector<VideoBuffer> screens_at_keys_;
  VideoBuffer last_;
};

}  // namespace talvorn
