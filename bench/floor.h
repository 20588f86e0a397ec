#pragma once
// The floor: what no implementation of a run can beat on this disk. Every file the run
// rewrites is copied (read whole and written to a new file beside it, flushed to the
// disk apart so the flush can be counted or not), and every message file the run
// renames is renamed twice, through a temporary name, as the run does.
#include <filesystem>
#include <vector>

#include "child_report.h"
#include "app/list/list_state.h"

namespace talvorn::bench {

struct FloorFiles {
  std::vector<std::filesystem::path> copies;   // host paths of the files the run rewrites
  std::vector<std::filesystem::path> renames;  // host paths of the message files it renames
};

// What a run will rewrite and rename for the edits in `state`, once the editor is done.
FloorFiles FilesTheRunRewrites(const ListState& state);

// Measures the floor into `report` (values floor_*, each the median of a few passes);
// leaves the board as it was.
void MeasureFloor(const FloorFiles& files, ChildReport& report);

}  // namespace talvorn::bench
