#pragma once
// The benchmark's phases. Each is run in a child process of its own (RunInChild) and
// reports its figures; none of them prints.
#include <filesystem>
#include <string>
#include <vector>

#include "child_report.h"
#include "edit_plan.h"
#include "sample_board.h"

namespace talvorn::bench {

struct BoardSize {
  int conferences = 1000;
  int security_levels = 50;
  int area_lines = 1000;
  int tnet_blocks = 300;
  int tomcat_lines = 1000;
};

sample::BoardDescription LargeBoardDescription(const BoardSize& size, int users);

// Makes the board; values: allusers_bytes, board_bytes, board_files.
ChildReport MakeBoardPhase(const std::filesystem::path& root, const sample::BoardDescription& layout);

// Reads the board, makes the plan's edits, and measures the floor for them.
ChildReport FloorPhase(const std::filesystem::path& root, const EditPlan& plan, int count);

// The run step by step: every step timed, peak memory, fsyncs, renames, the editor's
// keys, and the exploding-window steps a terminal would wait through.
ChildReport RunPhase(const std::filesystem::path& root, const EditPlan& plan, int count);

// The run as main runs it, through RunTalvorn; the time from F10 to the completion
// window's key wait is value f10_to_complete_ms.
ChildReport WholeRunPhase(const std::filesystem::path& root, const EditPlan& plan, int count);

// Where a run is cut short for PutBackPhase: before a part of processing begins, or
// that many renames into it.
struct KillPoint {
  std::string what;  // "early", ...
  std::string part;  // "UpdateMakewild", "JournalCommit", ...
  uint64_t renames_into = 0;
};

// The run killed at `point`, then the next start's putting back timed: values
// put_back_ms, restored, removed. The board is as before the run afterwards.
ChildReport PutBackPhase(const std::filesystem::path& root, const EditPlan& plan, int count, const KillPoint& point);

// The editor on the board with a long key script, each key's screen update timed (the
// least of a few rounds).
ChildReport KeysPhase(const std::filesystem::path& root, int count);

// The keys that make the plan's edits on this board, as tmux key names, one a line,
// written to `keys_out` (the last two are F10 and the key for the completion window).
ChildReport PlanKeysPhase(const std::filesystem::path& root, const EditPlan& plan, int count,
                          const std::filesystem::path& keys_out);

// Files that differ between two processed boards (TALVORN.CFG, which names its own
// board's directory, aside), one note each; value differing_files.
ChildReport CompareBoardsPhase(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace talvorn::bench
