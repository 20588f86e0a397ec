#pragma once
// What a test and the program it starts (interrupted_run) agree on: the edits of the run,
// how the program ends, and where it lies. The program makes a whole run of the engine
// on a board and, before its file operation number N from the edits on, ends the process
// as a kill does (nothing unwound, nothing flushed or closed by the program), a power
// failure perhaps first taking what the disk would not have kept.
#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

#include "model/conference_list.h"

namespace talvorn::testing {

inline constexpr int kRunCompleted = 0;  // processed to the end; N was never reached
inline constexpr int kRunFailed = 2;     // stopped, or not processed (said on stderr)
inline constexpr int kRunKilled = 3;     // ended at operation N
inline constexpr int kRunLostData = 4;   // ended so, with data written and not flushed lost
inline constexpr int kRunUsage = 64;

// How the process ends at N: killed (the system keeps everything written), or by a power
// failure as Windows meets it (Windows only), with or without the files' data written
// back before. Given to the program as its word.
enum class RunLoss { kNothing, kNames, kNamesAndData };
inline constexpr std::string_view kLossWords[] = {"kill", "power", "power-data"};

// Delete 3, clear 5, move 8 and 9 in front of 1: every kind of change the run makes.
inline void InterruptedRunEdits(ConferenceList& list) {
  const auto find = [&](int old_number) {
    return std::find_if(list.begin(), list.end(), [&](const ConferenceEntry& entry) { return entry.OldNumber == old_number; });
  };
  find(3)->Deleted = true;
  find(5)->Cleared = true;
  for (const int moved : {8, 9}) list.splice(find(1), list, find(moved));
}

// The program beside the test program that starts it.
inline std::filesystem::path InterruptedRunBeside(const std::filesystem::path& test_program) {
#ifdef _WIN32
  constexpr std::string_view kName = "interrupted_run.exe";
#else
  constexpr std::string_view kName = "interrupted_run";
#endif
  return test_program.parent_path() / kName;
}

}  // namespace talvorn::testing
