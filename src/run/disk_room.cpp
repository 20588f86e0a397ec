/*
 * Adds up, per device, the blocks and entries a run asks for, and refuses once a total plus its
 * margin exceeds what was free. devices_ leads from a directory to its device, and counted_ from
 * the device to its totals. The free figures stay those of the first look at a device, so the
 * totals must carry every later request.
 */
#include "run/disk_room.h"

namespace talvorn {

uint64_t MarginFor(uint64_t needed, uint64_t least) {
  // Rounds up without a sum that could overflow: 801 needed gives 8 + 1 = 9.
  const uint64_t share = needed / 100 + (needed % 100 != 0 ? 1 : 0);
  return share > least ? share : least;
}

bool DiskRoom::Take(const std::filesystem::path& host_directory, uint64_t bytes, uint64_t entries) {
  if (bytes == 0 && entries == 0) return true;
  // A directory's file system is asked once; the names of one directory come in numbers.
  auto known = devices_.find(host_directory);
  if (known == devices_.end()) {
    std::optional<dev_t> device;
    // A directory not made yet is made on the file system of its nearest existing one.
    std::filesystem::path probe = host_directory;
    std::optional<DosFiles::FileSystemSpace> space = files_.SpaceOf(probe);
    while (!space && probe.has_relative_path()) {
      // With a trailing slash, one parent_path() only drops the slash: "/a/b/" needs two to reach
      // "/a".
      probe = probe.has_filename() ? probe.parent_path() : probe.parent_path().parent_path();
      space = files_.SpaceOf(probe);
    }
    if (space) {
      device = space->device;
      // A device already met through another directory keeps its totals.
      counted_.try_emplace(space->device, Counted{*space, 0, 0});
    }
    known = devices_.emplace(host_directory, device).first;
  }
  if (!known->second) return true;
  Counted& counted = counted_.at(*known->second);
  const uint64_t block = counted.space.block_size != 0 ? counted.space.block_size : 1;
  // Added before the check, so a refused request stays counted.
  counted.blocks += bytes / block + (bytes % block != 0 ? 1 : 0);
  counted.entries += entries;

  const uint64_t blocks_wanted = counted.blocks + MarginFor(counted.blocks, kLeastMarginBlocks);
  const uint64_t free_entries = counted.space.free_entries.value_or(UINT64_MAX);
  // Without new names no entry margin is asked, so a file system with no free entries can still
  // pass.
  const uint64_t entries_wanted =
      counted.entries == 0 ? 0 : counted.entries + MarginFor(counted.entries, kLeastMarginEntries);
  if (blocks_wanted <= counted.space.free_blocks && entries_wanted <= free_entries) return true;
  shortfall_ = "On the file system of " + host_directory.string() + " the run needs " +
               std::to_string(counted.blocks) + " blocks of " + std::to_string(block) + " bytes and " +
               std::to_string(counted.entries) + " new entries, and keeps " +
               std::to_string(blocks_wanted - counted.blocks) + " blocks and " +
               std::to_string(entries_wanted - counted.entries) + " entries aside; " +
               std::to_string(counted.space.free_blocks) + " blocks" +
               (counted.space.free_entries ? " and " + std::to_string(*counted.space.free_entries) + " entries"
                                           : std::string()) +
               " are free";
  return false;
}

}  // namespace talvorn
