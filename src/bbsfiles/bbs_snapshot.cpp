#include "bbsfiles/bbs_snapshot.h"

#include <cerrno>
#include <cstdint>
#include <string>

#include "driver/report_error.h"
#include "platform/bytes.h"
#include "platform/failure.h"

namespace talvorn {
namespace {

// Room the drive of ALLUSERS.DAT must keep beyond two copies of the file.
constexpr int64_t kSpareBytesNeeded = 1'000'000;

[[noreturn]] void Refuse(RunState& state, const std::string& message) {
  ReportError(state, message, true);
  throw ProgramExit{0};  // a fatal report does not return
}

void LoadFirstRecord(RunState& state, const std::string& open_name, const std::string& report_name,
                     std::vector<uint8_t>& record) {
  auto file = state.files.OpenRecords(open_name, record.size());
  if (!file) ReportOpenError(state, report_name);
  file->ReadExact(record);
  file->Close();
}

// A user file whose records are not as long as the conference count makes them would be
// scrambled record by record when rewritten, so the run stops before anything changes.
// Returns the file's size for the space guard.
uint64_t CheckUserFile(RunState& state, const std::string& user_path) {
  const std::string name = user_path + "ALLUSERS.DAT";
  const size_t expected = allusers::RecordLength(state.OldConferenceCount);
  auto file = state.files.OpenRecords(name, expected);
  if (!file) ThrowSystemFailure(state.files.FileExists(name) ? EACCES : ENOENT, FailureSite::kOpen, name);
  const uint64_t size = file->SizeBytes();
  const std::string count = std::to_string(state.OldConferenceCount);
  if (size < expected) {
    Refuse(state, "ALLUSERS.DAT too short: " + std::to_string(size) + " bytes, " + count +
                      " confs need " + std::to_string(expected));
  }
  std::vector<uint8_t> header(expected);
  file->ReadExact(header);
  file->Close();
  const uint32_t stored = GetU32(header, allusers::kHeaderRecordLengthOffset);
  if (stored != expected) {
    Refuse(state, "ALLUSERS.DAT: records of " + std::to_string(stored) + " bytes, " + count +
                      " confs need " + std::to_string(expected));
  }
  return size;
}

void WarnDeletionsOff(Screen& screen) {
  WindowLayout layout;
  layout.area = {17, 8, 63, 15};
  layout.window_attr = 0x4E;
  layout.frame_attr = 0x4E;
  layout.title_attr = 0x4F;
  layout.title = " Error! ";
  screen.OpenWindow(layout);
  screen.WriteCentered(2, "Insufficient Disk Space to", 0x4E);
  screen.WriteCentered(3, "allow conference DELETIONS", 0x4E);
  screen.WriteCentered(5, "Press any key to continue..", 0x4F);
  screen.WaitKey();
  screen.CloseWindow();
}

}  // namespace

std::string UserPath(const RunState& state) {
  return GetLengthPrefixed(state.MakewildRecord, makewild::kUserPathOffset, makewild::kUserPathMax);
}

std::string NodeInfoPath(const RunState& state) {
  return GetLengthPrefixed(state.MakewildRecord, makewild::kNodeInfoPathOffset, makewild::kNodeInfoPathMax);
}

void ReadBbsConfiguration(RunState& state) {
  const std::string& wildcat_dir = state.settings.WildCatDir;
  LoadFirstRecord(state, wildcat_dir + "makewild.dat", wildcat_dir + "MAKEWILD.DAT", state.MakewildRecord);
  state.NewConferenceCount = GetU16(state.MakewildRecord, makewild::kConferenceCountOffset);
  state.OldConferenceCount = state.NewConferenceCount;
  // A user record holds values for at most 1000 conferences, and message file names
  // carry three digits.
  if (state.OldConferenceCount > allusers::kMaxConferences) {
    Refuse(state, "MAKEWILD.DAT holds " + std::to_string(state.OldConferenceCount) +
                      " conferences; at most " + std::to_string(allusers::kMaxConferences) + " fit");
  }

  const std::string node_path = NodeInfoPath(state);
  LoadFirstRecord(state, node_path + "NODEINFO.DAT", node_path + "NODEINFO.DAT", state.NodeInfoRecord);

  const std::string user_path = UserPath(state);
  const uint64_t user_file_size = CheckUserFile(state, user_path);

  // Deleting conferences rebuilds ALLUSERS.DAT beside the old one. 64-bit: today's free
  // space passes 2 GiB.
  const int64_t free_bytes = state.files.FreeSpace(user_path);
  const int64_t spare = free_bytes - 2 * static_cast<int64_t>(user_file_size);
  if (spare >= kSpareBytesNeeded) return;
  state.DeletionsAllowed = false;
  WarnDeletionsOff(state.screen);
}

}  // namespace talvorn
