/*
 * Builds the fixed key sequence that puts the editor through its work and boils recorded key
 * samples down to figures in a ChildReport. KeysPhase feeds the sequence to the editor, and the
 * samples its console records come back through SummariseKeys; RunPhase sends the samples of its
 * planned edits the same way. KeyName gives the text by which the summary groups keys. Nothing is
 * kept between calls, so a summary depends on just the samples and the prefix passed in.
 */
#include "key_timing.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace talvorn::bench {
namespace {

constexpr KeyWord kAltI = 0x1700;
constexpr KeyWord kAltD = 0x2000;
constexpr KeyWord kAltC = 0x2E00;

void Repeat(std::vector<KeyWord>& keys, KeyWord key, int times) { keys.insert(keys.end(), static_cast<size_t>(times), key); }

}  // namespace

// The named keys are matched first; what is left is shown as its own character if it lies between
// 0x20 and 0xFF, and otherwise as four hex digits. 'N' gives "N", while a key word of 0x3B00 with
// no case here would give "0x3B00".
std::string KeyName(KeyWord key) {
  switch (key) {
    case kKeySpace: return "Space";
    case kAltI: return "Alt-I";
    case kAltD: return "Alt-D";
    case kAltC: return "Alt-C";
    case kKeyF10: return "F10";
    case kKeyEnter: return "Enter";
    case kKeyEsc: return "Esc";
    case kKeyHome: return "Home";
    case kKeyEnd: return "End";
    case kKeyUp: return "Up";
    case kKeyDown: return "Down";
    case kKeyLeft: return "Left";
    case kKeyRight: return "Right";
    case kKeyPgUp: return "PgUp";
    case kKeyPgDn: return "PgDn";
    default: break;
  }
  if (key < 0x100 && key >= 0x20) return std::string(1, static_cast<char>(key));
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", key);
  return text;
}

// Each block relies on the state the earlier ones leave: the second Alt-I of the last pair meets
// an empty tag list because the first has just moved the tagged items. Adding or dropping a key
// can therefore change what the later ones do.
std::vector<KeyWord> ResponsivenessKeys(int count) {
  std::vector<KeyWord> keys;
  Repeat(keys, kKeyRight, 200);
  Repeat(keys, kKeyDown, 200);
  // The presses grow with the list: 1000 items give 23 + 5 = 28, and 200 give 4 + 5 = 9.
  Repeat(keys, kKeyPgDn, count / 42 + 5);  // past the end and round again
  Repeat(keys, kKeyPgUp, count / 42 + 5);
  keys.insert(keys.end(), {kKeyEnd, kKeyHome, kKeyEnd, kKeyHome});
  Repeat(keys, kKeyUp, 100);  // round the top to the end
  Repeat(keys, kKeyLeft, 100);
  keys.push_back(kKeyHome);
  Repeat(keys, kKeySpace, 99);  // the tag list full
  keys.push_back(kKeySpace);    // a 100th: the tagging error window
  keys.push_back(kKeyEnter);
  Repeat(keys, kKeyRight, 5);
  keys.push_back(kAltI);        // 99 conferences moved
  keys.push_back(kKeyHome);
  Repeat(keys, kAltD, 50);
  Repeat(keys, kAltC, 50);
  keys.push_back(kKeyHome);
  Repeat(keys, kAltD, 50);      // marks removed, clearings turned into deletions
  keys.push_back(kKeyEnd);
  keys.push_back(kAltC);        // on the last item: the highlight goes round to item 1
  Repeat(keys, kKeyPgDn, 10);
  Repeat(keys, kKeySpace, 20);
  keys.push_back(kKeyEnd);
  keys.push_back(kAltI);        // 20 moved to the end
  keys.push_back(kAltI);        // no tags: the insert error window
  keys.push_back(kKeyEnter);
  keys.push_back(kKeyEsc);      // the quit prompt, answered no
  keys.push_back('N');
  keys.push_back(kKeyF10);
  return keys;
}

void SummariseKeys(const std::vector<BenchConsole::KeySample>& samples, const std::string& prefix,
                   ChildReport& report) {
  // Without samples no value is set at all, which also keeps the averages from dividing by zero.
  if (samples.empty()) return;
  std::vector<double> cpu;
  double cpu_sum = 0;
  double wall_sum = 0;
  double wall_max = 0;
  const BenchConsole::KeySample* worst = &samples.front();
  size_t worst_index = 0;
  struct Kind {
    int count = 0;
    double cpu_sum = 0;
    double cpu_max = 0;
    double wall_max = 0;
  };
  std::map<std::string, Kind> kinds;
  for (const BenchConsole::KeySample& sample : samples) {
    // The strict comparison keeps the earliest of equally slow keys.
    if (sample.cpu_us > worst->cpu_us) {
      worst = &sample;
      worst_index = static_cast<size_t>(&sample - samples.data());
    }
    cpu.push_back(sample.cpu_us);
    cpu_sum += sample.cpu_us;
    wall_sum += sample.wall_us;
    wall_max = std::max(wall_max, sample.wall_us);
    Kind& kind = kinds[KeyName(sample.key)];
    ++kind.count;
    kind.cpu_sum += sample.cpu_us;
    kind.cpu_max = std::max(kind.cpu_max, sample.cpu_us);
    kind.wall_max = std::max(kind.wall_max, sample.wall_us);
  }
  std::sort(cpu.begin(), cpu.end());
  const auto n = static_cast<double>(samples.size());
  report.Set(prefix + "_keys", n);
  report.Set(prefix + "_avg_cpu_us", cpu_sum / n);
  // The index is cut down to a whole number: for 1000 samples 0.99 * 999 = 989.01, so the sorted
  // figure at index 989 is taken.
  report.Set(prefix + "_p99_cpu_us", cpu[static_cast<size_t>(0.99 * (n - 1))]);
  report.Set(prefix + "_max_cpu_us", cpu.back());
  report.Set(prefix + "_avg_wall_us", wall_sum / n);
  report.Set(prefix + "_max_wall_us", wall_max);
  report.Set(prefix + "_worst_key", worst->key);
  report.Set(prefix + "_worst_index", static_cast<double>(worst_index + 1));
  for (const auto& [name, kind] : kinds) {
    char line[160];
    std::snprintf(line, sizeof line, "%-7s %5d keys   average %7.1f us   worst %7.1f us (wall %7.1f us)",
                  name.c_str(), kind.count, kind.cpu_sum / kind.count, kind.cpu_max, kind.wall_max);
    report.notes.push_back(prefix + ": " + line);
  }
}

}  // namespace talvorn::bench
