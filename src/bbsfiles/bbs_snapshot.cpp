#include "bbsfiles/bbs_snapshot.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "bbsfiles/bbs_layouts.h"
#include "model/processing_step.h"
#include "platform/bytes.h"
#include "platform/failure.h"

namespace talvorn {
namespace {

// Room the drive of ALLUSERS.DAT must keep beyond two copies of the file.
constexpr int64_t kSpareBytesNeeded = 1'000'000;

// The file's start as read already, when it tells what the file holds up to `bytes`:
// all of them, or a size short of them.
const DosFiles::FileStart* Holding(const std::optional<DosFiles::FileStart>& read, size_t bytes) {
  return read && (read->bytes.size() >= bytes || read->size < bytes) ? &*read : nullptr;
}

MaybeStop LoadFirstRecord(DosFiles& files, const std::string& open_name, const std::string& report_name,
                          std::vector<uint8_t>& record, const std::optional<DosFiles::FileStart>& read) {
  auto file = files.OpenRecords(open_name, record.size());
  if (!file) return ErrorOpening(report_name);
  const DosFiles::FileStart* start = Holding(read, record.size());
  if (const uint64_t size = start ? start->size : file->SizeBytes(); size < record.size()) {
    return FileTooShort(report_name, size, record.size());
  }
  if (start) {
    std::copy_n(start->bytes.begin(), record.size(), record.begin());
  } else {
    file->ReadExact(record);
  }
  file->Close();
  return {};
}

// A user file whose records are not as long as the conference count makes them would be
// scrambled record by record when rewritten, so the run stops before anything changes.
// Gives the file's size for the space guard.
StopOr<uint64_t> CheckUserFile(DosFiles& files, const std::string& user_path, uint16_t conference_count,
                               const std::optional<DosFiles::FileStart>& read) {
  const std::string name = user_path + "ALLUSERS.DAT";
  const size_t expected = allusers::RecordLength(conference_count);
  int error = 0;
  auto file = files.OpenRecords(name, expected, error);
  // A name that leads to no host file names no file there either.
  if (!file) return SystemStop(error != 0 ? error : ENOENT, FailureSite::kOpen, name);
  const DosFiles::FileStart* start = Holding(read, expected);
  const uint64_t size = start ? start->size : file->SizeBytes();
  const std::string count = std::to_string(conference_count);
  if (size < expected) {
    return StepStop{"ALLUSERS.DAT too short: " + std::to_string(size) + " bytes, " + count + " confs need " +
                    std::to_string(expected)};
  }
  std::vector<uint8_t> header(expected);
  if (start) {
    std::copy_n(start->bytes.begin(), expected, header.begin());
  } else {
    file->ReadExact(header);
  }
  file->Close();
  const uint32_t stored = GetU32(header, allusers::kHeaderRecordLengthOffset);
  if (stored != expected) {
    return StepStop{"ALLUSERS.DAT: records of " + std::to_string(stored) + " bytes, " + count + " confs need " +
                    std::to_string(expected)};
  }
  // A partial record at the end is the update's to carry (a BBS cut off while adding a
  // user leaves one); the preview says what becomes of it.
  return size;
}

}  // namespace

uint16_t ConferenceCount(std::span<const uint8_t> makewild_record) {
  return GetU16(makewild_record, makewild::kConferenceCountOffset);
}

std::string UserPath(std::span<const uint8_t> makewild_record) {
  return GetLengthPrefixed(makewild_record, makewild::kUserPathOffset, makewild::kUserPathMax);
}

std::string NodeInfoPath(std::span<const uint8_t> makewild_record) {
  return GetLengthPrefixed(makewild_record, makewild::kNodeInfoPathOffset, makewild::kNodeInfoPathMax);
}

StopOr<BbsSnapshot> ReadBbsConfiguration(DosFiles& files, const std::string& wildcat_dir, const BoardStarts& read) {
  BbsSnapshot snapshot;
  snapshot.makewild_record.resize(makewild::kRecordSize);
  snapshot.node_info_record.resize(nodeinfo::kRecordSize);
  if (MaybeStop stop = LoadFirstRecord(files, wildcat_dir + "makewild.dat", wildcat_dir + "MAKEWILD.DAT",
                                       snapshot.makewild_record, read.makewild)) {
    return *stop;
  }
  snapshot.conference_count = ConferenceCount(snapshot.makewild_record);
  // A user record holds values for at most 1000 conferences, and message file names
  // carry three digits.
  if (snapshot.conference_count > allusers::kMaxConferences) {
    return StepStop{"MAKEWILD.DAT holds " + std::to_string(snapshot.conference_count) + " conferences; at most " +
                    std::to_string(allusers::kMaxConferences) + " fit"};
  }

  const std::string node_path = NodeInfoPath(snapshot.makewild_record);
  if (MaybeStop stop = LoadFirstRecord(files, node_path + "NODEINFO.DAT", node_path + "NODEINFO.DAT",
                                       snapshot.node_info_record, read.node_info)) {
    return *stop;
  }

  const std::string user_path = UserPath(snapshot.makewild_record);
  const StopOr<uint64_t> user_file_size = CheckUserFile(files, user_path, snapshot.conference_count, read.user_file);
  if (user_file_size.stopped()) return user_file_size.stop();

  // Deleting conferences rebuilds ALLUSERS.DAT beside the old one. 64-bit: today's free
  // space passes 2 GiB.
  const int64_t free_bytes = files.FreeSpace(user_path);
  const int64_t spare = free_bytes - 2 * static_cast<int64_t>(*user_file_size);
  snapshot.room_for_deletions = spare >= kSpareBytesNeeded;
  return snapshot;
}

}  // namespace talvorn
