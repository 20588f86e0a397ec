#include "bbsfiles/allusers_update.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "bbsfiles/bbs_snapshot.h"
#include "bbsfiles/conference_bit_set.h"
#include "bbsfiles/record_blocks.h"
#include "conferences/numbering.h"
#include "driver/replace_file.h"
#include "driver/report_error.h"
#include "driver/status_window.h"
#include "platform/bytes.h"
#include "platform/failure.h"

namespace talvorn {
namespace {

// Records moved per transfer: large enough that the file streams, small enough that
// memory stays a few megabytes whatever the number of users.
constexpr size_t kBlockRecords = 256;

struct UserFileShape {
  size_t old_length;
  size_t new_length;
  uint32_t old_count;  // values held by an old record
  uint32_t new_count;  // values held by a new record
};

// The header keeps every byte but its record length, which follows the new count.
void ConvertHeader(std::span<const uint8_t> old_record, std::span<uint8_t> new_record, const UserFileShape& shape) {
  std::fill(new_record.begin(), new_record.end(), uint8_t{0});
  std::copy_n(old_record.begin(), std::min(shape.old_length, shape.new_length), new_record.begin());
  const uint32_t length = GetU32(old_record, allusers::kHeaderRecordLengthOffset);
  PutU32(new_record, allusers::kHeaderRecordLengthOffset, length + 4 * shape.new_count - 4 * shape.old_count);
}

// A deleted record is carried as it is, cut to the new length or lengthened with zeros.
void CopyDeleted(std::span<const uint8_t> old_record, std::span<uint8_t> new_record, const UserFileShape& shape) {
  std::fill(new_record.begin(), new_record.end(), uint8_t{0});
  std::copy_n(old_record.begin(), std::min(shape.old_length, shape.new_length), new_record.begin());
}

// One user's sets, values and current conference in the new numbering. `old_record` and
// `new_record` may be the same buffer: everything is read before anything is written.
void RenumberUser(std::span<const uint8_t> old_record, std::span<uint8_t> new_record, const UserFileShape& shape,
                  const Renumbering& renumbering, std::vector<uint32_t>& new_values) {
  const BitSetView old_set1 = BitSetAt(old_record, allusers::kConferenceSet1Offset);
  const BitSetView old_set2 = BitSetAt(old_record, allusers::kConferenceSet2Offset);
  const uint16_t old_current = GetU16(old_record, allusers::kCurrentConferenceOffset);
  ConferenceBitSet new_set1{};
  ConferenceBitSet new_set2{};
  std::fill(new_values.begin(), new_values.end(), 0u);
  bool found = false;
  uint16_t new_current = 0;

  for (const Renumbering::Step& step : renumbering.steps()) {
    const uint32_t old_number = step.entry->OldNumber;
    const uint16_t new_number = step.new_number;
    if (!step.entry->Cleared) {
      if (IsConferenceBitSet(old_set1, old_number)) SetConferenceBit(new_set1, new_number);
      if (IsConferenceBitSet(old_set2, old_number)) SetConferenceBit(new_set2, new_number);
      if (!found && old_current == old_number) {
        found = true;
        new_current = new_number;
      }
    }
    // A cleared conference keeps the user's value; numbers beyond the old record have none.
    if (new_number < shape.new_count) {
      new_values[new_number] =
          old_number < shape.old_count ? GetU32(old_record, allusers::kConferenceValuesOffset + 4 * old_number) : 0;
    }
  }

  if (new_record.data() != old_record.data()) {
    std::copy_n(old_record.begin(), allusers::kFixedPart, new_record.begin());
  }
  std::ranges::copy(new_set1, MutableBitSetAt(new_record, allusers::kConferenceSet1Offset).begin());
  std::ranges::copy(new_set2, MutableBitSetAt(new_record, allusers::kConferenceSet2Offset).begin());
  PutU16(new_record, allusers::kCurrentConferenceOffset, new_current);
  for (uint32_t number = 0; number < shape.new_count; ++number) {
    PutU32(new_record, allusers::kConferenceValuesOffset + 4 * number, new_values[number]);
  }
}

}  // namespace

void UpdateAllUsers(RunState& state) {
  const std::string user_path = UserPath(state);
  const std::string dat_name = user_path + "ALLUSERS.DAT";
  const std::string temp_name = user_path + "ALLUSERS.$$$";
  const UserFileShape shape{allusers::RecordLength(state.OldConferenceCount),
                            allusers::RecordLength(state.NewConferenceCount), state.OldConferenceCount,
                            state.NewConferenceCount};
  // Records change length whenever the count changes, deletions or not, so only an
  // unchanged count is rewritten in place; a deletion always rebuilds and keeps a backup.
  const bool rebuild = state.ConferencesDeleted || state.NewConferenceCount != state.OldConferenceCount;

  auto users = RecordBlocks::Open(state.files, dat_name, shape.old_length, kBlockRecords);
  if (!users) ReportOpenError(state, dat_name);
  std::optional<RecordBlocks> rebuilt;
  if (rebuild) {
    rebuilt = RecordBlocks::Create(state.files, temp_name, shape.new_length, kBlockRecords);
    if (!rebuilt) ReportOpenError(state, temp_name);
  }
  OpenStatusWindow(state.screen, " Updating USERINFO.DAT ");

  const Renumbering renumbering(state.conferences);
  const uint64_t record_count = users->RecordCount();
  if (record_count == 0) ThrowRuntimeFailure(kDiskReadError, FailureSite::kRead, dat_name);  // no header

  std::vector<uint8_t> old_block(kBlockRecords * shape.old_length);
  std::vector<uint8_t> new_block(rebuild ? kBlockRecords * shape.new_length : 0);
  std::vector<uint32_t> new_values(shape.new_count);

  for (uint64_t first = 0; first < record_count; first += kBlockRecords) {
    const size_t count = static_cast<size_t>(std::min<uint64_t>(kBlockRecords, record_count - first));
    users->Read(first, std::span(old_block).first(count * shape.old_length));
    bool user_changed = false;
    for (size_t i = 0; i < count; ++i) {
      const std::span<uint8_t> old_record = std::span(old_block).subspan(i * shape.old_length, shape.old_length);
      const std::span<uint8_t> new_record =
          rebuild ? std::span(new_block).subspan(i * shape.new_length, shape.new_length) : old_record;
      if (first + i == 0) {
        if (rebuild) ConvertHeader(old_record, new_record, shape);
      } else if (GetU32(old_record, allusers::kDeletedMarkOffset) != 0) {
        if (rebuild) CopyDeleted(old_record, new_record, shape);
      } else {
        ShowProgress(state.screen, "Updating Conference Settings",
                     "User: " + GetLengthPrefixed(old_record, allusers::kUserNameOffset, allusers::kUserNameMax));
        RenumberUser(old_record, new_record, shape, renumbering, new_values);
        user_changed = true;
      }
    }
    if (rebuild) {
      rebuilt->Write(first, std::span(new_block).first(count * shape.new_length));
    } else if (user_changed) {
      // The block goes back whole: its header and deleted records carry the bytes read.
      users->Write(first, std::span(old_block).first(count * shape.old_length));
    }
  }

  if (rebuild) {
    users->Close();
    rebuilt->Sync();
    rebuilt->Close();
    ReplaceFile(state, dat_name, user_path + "ALLUSERS.BKZ");
    ReplaceFile(state, temp_name, dat_name);
  } else {
    users->Sync();
    users->Close();
  }
  CloseStatusWindow(state.screen);
}

}  // namespace talvorn
