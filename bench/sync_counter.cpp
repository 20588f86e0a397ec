#include "sync_counter.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

namespace talvorn::bench {
namespace {

std::atomic<uint64_t> sync_calls{0};
std::atomic<uint64_t> sync_nanoseconds{0};

int TimedSync(long call, int fd) {
  const auto start = std::chrono::steady_clock::now();
  const int result = static_cast<int>(::syscall(call, fd));
  const auto spent = std::chrono::steady_clock::now() - start;
  sync_calls.fetch_add(1, std::memory_order_relaxed);
  sync_nanoseconds.fetch_add(
      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count()),
      std::memory_order_relaxed);
  return result;
}

}  // namespace

SyncTally SyncsSoFar() {
  return SyncTally{sync_calls.load(std::memory_order_relaxed),
                   sync_nanoseconds.load(std::memory_order_relaxed)};
}

}  // namespace talvorn::bench

// The program's libraries are linked statically into this executable, so their calls of
// fsync and fdatasync bind to these definitions instead of the C library's.
extern "C" int fsync(int fd) { return talvorn::bench::TimedSync(SYS_fsync, fd); }
extern "C" int fdatasync(int fd) { return talvorn::bench::TimedSync(SYS_fdatasync, fd); }
