#pragma once
// The benchmark's console. It behaves as the scripted backend does (keys come from the
// benchmark, delays are skipped, each frame shown is copied), but it keeps no log of
// past frames, which would add to the memory being measured. It also times the work
// that each key causes, from handing the key out to the next key wait.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "screen/console.h"

namespace talvorn::bench {

class BenchConsole : public Console {
 public:
  // Called at each key wait with the screen as shown; none ends the input.
  using KeySource = std::function<std::optional<KeyWord>(const VideoBuffer&)>;

  explicit BenchConsole(KeySource source) : source_(std::move(source)) {}

  void Present(const VideoBuffer& buffer, bool force) override;
  // Frames come at the terminal's rate, so that a run's progress lines cost what they
  // cost there.
  bool FrameDue() override;
  std::optional<KeyWord> ReadKey(const VideoBuffer& buffer) override;
  void Pause(int milliseconds) override;
  void SetCursorVisible(bool visible) override { (void)visible; }

  // While on, each key's work is recorded: the wall time and the process's CPU time
  // from handing the key out until the next key wait (or StopKeyTiming).
  void StartKeyTiming();
  void StopKeyTiming();

  struct KeySample {
    KeyWord key = 0;
    double wall_us = 0;
    double cpu_us = 0;
    int pauses = 0;  // exploding-window steps during the key's work
  };
  const std::vector<KeySample>& key_samples() const { return samples_; }
  const std::vector<KeyWord>& keys_read() const { return keys_read_; }
  int pauses() const { return pauses_; }
  int64_t pause_milliseconds() const { return pause_ms_; }
  uint64_t presents() const { return presents_; }
  const VideoBuffer& last() const { return last_; }

 private:
  void EndSample();

  KeySource source_;
  VideoBuffer last_;
  std::chrono::steady_clock::time_point last_frame_{};
  std::vector<KeyWord> keys_read_;
  std::vector<KeySample> samples_;
  bool timing_ = false;
  bool pending_ = false;
  KeyWord pending_key_ = 0;
  std::chrono::steady_clock::time_point wall_start_;
  int64_t cpu_start_ns_ = 0;
  int pauses_at_start_ = 0;
  int pauses_ = 0;
  int64_t pause_ms_ = 0;
  uint64_t presents_ = 0;
};

}  // namespace talvorn::bench
