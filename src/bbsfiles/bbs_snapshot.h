#pragma once
// The board as it stands before the editor: the first records of MAKEWILD.DAT and
// NODEINFO.DAT, the conference count, and whether there is room to delete conferences.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/step_stop.h"
#include "platform/dos_files.h"

namespace talvorn {

struct BbsSnapshot {
  std::vector<uint8_t> makewild_record;
  std::vector<uint8_t> node_info_record;
  uint16_t conference_count = 0;
  // False when the drive of ALLUSERS.DAT is too short of space to rebuild it.
  bool room_for_deletions = true;
};

// What was read already of the board's files (their sizes and first bytes, as --check
// looks at them): each file is still opened as a run opens it, but not read again.
struct BoardStarts {
  std::optional<DosFiles::FileStart> makewild;   // its first record at least
  std::optional<DosFiles::FileStart> node_info;  // its first record at least
  std::optional<DosFiles::FileStart> user_file;  // its header record at least
  std::optional<DosFiles::FileStart> confdesc;   // every record, up to one past the most
};

// Loads MAKEWILD.DAT and NODEINFO.DAT from `wildcat_dir` and measures the user file.
// Stops (before anything is changed) at a board whose conference count does not fit the
// board's files or whose ALLUSERS.DAT records do not have the length that count gives
// them.
StopOr<BbsSnapshot> ReadBbsConfiguration(DosFiles& files, const std::string& wildcat_dir, const BoardStarts& read = {});

// The conference count and the directories held by MAKEWILD.DAT's record.
uint16_t ConferenceCount(std::span<const uint8_t> makewild_record);
std::string UserPath(std::span<const uint8_t> makewild_record);
std::string NodeInfoPath(std::span<const uint8_t> makewild_record);

}  // namespace talvorn
