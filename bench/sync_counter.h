#pragma once
// Counts and times the fsync calls made by everything linked into the benchmark, so the
// report can say what making the run durable costs, and the floor can include the same
// flushes when the run makes them.
#include <cstdint>

namespace talvorn::bench {

struct SyncTally {
  uint64_t calls = 0;
  uint64_t nanoseconds = 0;
};

SyncTally SyncsSoFar();

}  // namespace talvorn::bench
