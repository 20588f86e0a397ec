/*
 * Supplies keys from a callback and measures what each one costs, without drawing or sleeping. A
 * key wait first closes the previous key's sample, then asks the callback, then opens the next
 * sample, so the callback's own time is charged to no key.
 */
#include "bench_console.h"

#include <time.h>

#include "screen/terminal_console.h"

namespace talvorn::bench {
namespace {

int64_t CpuNanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

void BenchConsole::Present(const VideoBuffer& buffer, bool force) {
  if (force || FrameDue()) last_frame_ = std::chrono::steady_clock::now();
  last_ = buffer;
  ++presents_;
}

bool BenchConsole::FrameDue() {
  return std::chrono::steady_clock::now() - last_frame_ >= TerminalConsole::kFrameInterval;
}

void BenchConsole::Pause(int milliseconds) {
  ++pauses_;
  pause_ms_ += milliseconds;
}

void BenchConsole::EndSample() {
  // Nothing is pending at the first wait after StartKeyTiming, or once the source has given no
  // key, so StopKeyTiming then adds no second sample.
  if (!pending_) return;
  const auto wall = std::chrono::steady_clock::now() - wall_start_;
  const int64_t cpu = CpuNanoseconds() - cpu_start_ns_;
  samples_.push_back(KeySample{
      pending_key_, std::chrono::duration<double, std::micro>(wall).count(),
      static_cast<double>(cpu) / 1000.0, pauses_ - pauses_at_start_});
  pending_ = false;
}

std::optional<KeyWord> BenchConsole::ReadKey(const VideoBuffer& buffer) {
  if (timing_) EndSample();
  last_ = buffer;
  const std::optional<KeyWord> key = source_(buffer);
  if (!key) return std::nullopt;
  keys_read_.push_back(*key);
  if (timing_) {
    pending_ = true;
    pending_key_ = *key;
    pauses_at_start_ = pauses_;
    cpu_start_ns_ = CpuNanoseconds();
    // Read last here and first in EndSample, so that wall time leaves out the CPU clock's own
    // readings.
    wall_start_ = std::chrono::steady_clock::now();
  }
  return key;
}

void BenchConsole::StartKeyTiming() {
  timing_ = true;
  pending_ = false;
}

void BenchConsole::StopKeyTiming() {
  EndSample();
  timing_ = false;
}

}  // namespace talvorn::bench
