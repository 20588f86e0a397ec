/*
 * Plays a script of keys, clicks and pauses to the program and copies the buffers it is handed, on
 * a clock that only the script's pauses move. Keys typed ahead have their own queue, which both
 * key waits serve first. ReadKeyWithin spends pauses against its limit, then leaves the rest to
 * ReadKey.
 */
#include "screen/scripted_console.h"

namespace talvorn {

ScriptedConsole::ScriptedConsole(std::vector<KeyWord> keys) { AddKeys(keys); }

void ScriptedConsole::AddKeys(const std::vector<KeyWord>& keys) {
  for (const KeyWord key : keys) keys_.push_back(Step{key, {}, 0});
}

void ScriptedConsole::TypeAhead(const std::vector<KeyWord>& keys) {
  typed_ahead_.insert(typed_ahead_.end(), keys.begin(), keys.end());
}

void ScriptedConsole::DiscardTypedAhead(const VideoBuffer& buffer) {
  last_ = buffer;
  typed_ahead_dropped_ += typed_ahead_.size();
  typed_ahead_.clear();
}

void ScriptedConsole::AddMouse(KeyWord key, MouseAt at) { keys_.push_back(Step{key, at, 0}); }

void ScriptedConsole::AddPause(int64_t milliseconds) {
  // A step without a positive pause would be read as key word 0, so such a pause is not queued.
  if (milliseconds > 0) keys_.push_back(Step{0, {}, milliseconds});
}

size_t ScriptedConsole::keys_left() const {
  size_t left = 0;
  for (const Step& step : keys_) left += step.pause_ms > 0 ? 0 : 1;
  return left;
}

void ScriptedConsole::Present(const VideoBuffer& buffer, bool force) {
  (void)force;
  last_ = buffer;
}

std::optional<KeyWord> ScriptedConsole::ReadKey(const VideoBuffer& buffer) {
  last_ = buffer;
  screens_at_keys_.push_back(buffer);
  if (!typed_ahead_.empty()) {
    const KeyWord key = typed_ahead_.front();
    typed_ahead_.pop_front();
    mouse_at_ = {};
    return key;
  }
  while (!keys_.empty() && keys_.front().pause_ms > 0) {
    now_ms_ += keys_.front().pause_ms;
    keys_.pop_front();
  }
  if (keys_.empty()) {
    if (end_input_) return std::nullopt;
    // Shows where the run stood, so a failing test says which key wait it stuck at.
    std::string message = "the script has no more keys; the screen was:\n";
    for (int row = 1; row <= VideoBuffer::kRows; ++row) {
      message += buffer.RowText(row);
      message += '\n';
    }
    throw ScriptExhausted(message);
  }
  const Step step = keys_.front();
  keys_.pop_front();
  mouse_at_ = step.at;
  return step.key;
}

std::optional<KeyWord> ScriptedConsole::ReadKeyWithin(const VideoBuffer& buffer, int64_t milliseconds) {
  if (!typed_ahead_.empty()) return ReadKey(buffer);
  int64_t left = milliseconds;
  while (!keys_.empty() && keys_.front().pause_ms > 0) {
    Step& pause = keys_.front();
    // With 100 ms to wait and a pause of 250, the clock moves 100, 150 stay queued and the wait
    // times out.
    if (pause.pause_ms >= left) {
      now_ms_ += left;
      pause.pause_ms -= left;
      // A pause used up exactly must go, since at 0 it would pass for a key.
      if (pause.pause_ms == 0) keys_.pop_front();
      last_ = buffer;
      return kKeyTimeout;
    }
    now_ms_ += pause.pause_ms;
    left -= pause.pause_ms;
    keys_.pop_front();
  }
  // With the script empty this throws or reports ended input, not a timeout.
  return ReadKey(buffer);
}

void ScriptedConsole::Pause(int milliseconds) {
  (void)milliseconds;
  ++pauses_;
}

}  // namespace talvorn
