#pragma once
// The editor's responsiveness: a long key script over the whole conference list, and a
// summary of how long each key's screen update took.
#include <string>
#include <vector>

#include "bench_console.h"
#include "child_report.h"

namespace talvorn::bench {

// Every kind of key the editor knows, many times over, on a list of `count` items
// (tagging 99, moving them, marking, unmarking, the error windows and the quit prompt);
// it ends with F10.
std::vector<KeyWord> ResponsivenessKeys(int count);

// Sets `<prefix>_keys`, `_avg_cpu_us`, `_p99_cpu_us`, `_max_cpu_us`, `_avg_wall_us`,
// `_max_wall_us`, `_worst_key` and `_worst_index` (from 1), and adds a note per kind of key.
void SummariseKeys(const std::vector<BenchConsole::KeySample>& samples, const std::string& prefix,
                   ChildReport& report);

std::string KeyName(KeyWord key);

}  // namespace talvorn::bench
