#pragma once
// Snapshots of a whole board to compare before and after, Talvorn's own bookkeeping left
// out.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/dos_path.h"
#include "sample_board.h"

namespace talvorn::testing {

// Every file under `root` with its bytes, by path relative to `root`.
using BoardFiles = std::map<std::string, std::vector<uint8_t>>;
// Talvorn's own bookkeeping on the board (its lock) is no file of the board's.
inline bool IsRunBookkeeping(const std::filesystem::path& path) {
  for (const auto& component : path) {
    // The lock, and a run's journal and undo data (TALVORN.JNA, TALVORN.UNA ...).
    const std::string upper = UpperCaseCp437(component.string());
    if (upper == "TALVORN.LCK" || (upper.size() == 11 && (upper.starts_with("TALVORN.JN") || upper.starts_with("TALVORN.UN")))) {
      return true;
    }
  }
  return false;
}

inline BoardFiles SnapshotBoard(const std::filesystem::path& root) {
  BoardFiles files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_symlink() || !entry.is_regular_file() || IsRunBookkeeping(entry.path())) continue;
    files[std::filesystem::relative(entry.path(), root).string()] = sample::ReadBytes(entry.path());
  }
  return files;
}

// The board's files alone: Talvorn's own files aside too (TALVORN.CFG names the board's
// own directory, which differs from board to board; the log and the error file grow).
inline BoardFiles SnapshotBoardOnly(const std::filesystem::path& root) {
  BoardFiles files = SnapshotBoard(root);
  std::erase_if(files, [](const auto& entry) {
    const std::string upper = UpperCaseCp437(std::filesystem::path(entry.first).filename().string());
    return upper == "TALVORN.LOG" || upper == "TALVORN.ERR" || upper == "TALVORN.CFG";
  });
  return files;
}

// Names that differ between two snapshots (changed, added or gone).
inline std::vector<std::string> ChangedFiles(const BoardFiles& before, const BoardFiles& after) {
  std::vector<std::string> changed;
  for (const auto& [name, bytes] : before) {
    const auto found = after.find(name);
    if (found == after.end() || found->second != bytes) changed.push_back(name);
  }
  for (const auto& [name, bytes] : after) {
    if (!before.contains(name)) changed.push_back(name);
  }
  return changed;
}

}  // namespace talvorn::testing
