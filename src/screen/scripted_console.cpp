#include "screen/scripted_console.h"

namespace talvorn {

ScriptedConsole::ScriptedConsole(std::vector<KeyWord> keys) : keys_(keys.begin(), keys.end()) {}

void ScriptedConsole::AddKeys(const std::vector<KeyWord>& keys) {
  keys_.insert(keys_.end(), keys.begin(), keys.end());
}

void ScriptedConsole::Present(const VideoBuffer& buffer, bool force) {
  (void)force;
  last_ = buffer;
}

std::optional<KeyWord> ScriptedConsole::ReadKey(const VideoBuffer& buffer) {
  last_ = buffer;
  screens_at_keys_.push_back(buffer);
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
  const KeyWord key = keys_.front();
  keys_.pop_front();
  return key;
}

void ScriptedConsole::Pause(int milliseconds) {
  (void)milliseconds;
  ++pauses_;
}

}  // namespace talvorn
