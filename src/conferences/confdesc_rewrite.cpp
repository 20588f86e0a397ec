#include "conferences/confdesc_rewrite.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "conferences/confdesc_layout.h"
#include "model/numbering.h"
#include "driver/replace_file.h"
#include "driver/report_error.h"
#include "driver/status_window.h"
#include "platform/bytes.h"

namespace talvorn {

namespace {

constexpr const char* kClearedName = "Cleared by Talvorn v3.0!";

// The old definitions a block at a time: the list mostly keeps its order, so most
// records come from the block read last. The same file is open twice, once with the
// block as its record, once record by record for the part after the last whole block.
class OldDefinitions {
 public:
  static constexpr size_t kBlockRecords = 64;

  OldDefinitions(RecordFile single, RecordFile blocks)
      : single_(std::move(single)), blocks_(std::move(blocks)), whole_blocks_(blocks_.RecordCount()) {}

  // The record of an old number (one the file does not hold is a read failure).
  std::span<const uint8_t> Record(uint16_t number) {
    const uint64_t block = number / kBlockRecords;
    const size_t offset = number % kBlockRecords * confdesc::kRecordSize;
    if (block < whole_blocks_) {
      if (held_block_ != block) {
        blocks_.Seek(block);
        blocks_.ReadExact(block_);
        held_block_ = block;
      }
      return std::span(block_).subspan(offset, confdesc::kRecordSize);
    }
    single_.Seek(number);
    single_.ReadExact(record_);
    return record_;
  }

  void Close() {
    blocks_.Close();
    single_.Close();
  }

 private:
  RecordFile single_;
  RecordFile blocks_;
  uint64_t whole_blocks_;
  std::optional<uint64_t> held_block_;
  std::vector<uint8_t> block_ = std::vector<uint8_t>(kBlockRecords * confdesc::kRecordSize);
  std::array<uint8_t, confdesc::kRecordSize> record_{};
};

}  // namespace

void RewriteConfDesc(RunState& state) {
  const std::string& dir = state.settings.WildCatDir;
  const std::string dat_name = dir + "CONFDESC.DAT";
  const std::string temp_name = dir + "CONFDESC.$$$";

  std::optional<RecordFile> old_single = state.files.OpenRecords(dat_name, confdesc::kRecordSize);
  if (!old_single) ReportOpenError(state, dat_name);
  std::optional<RecordFile> old_blocks =
      state.files.OpenRecords(dat_name, confdesc::kRecordSize * OldDefinitions::kBlockRecords);
  if (!old_blocks) ReportOpenError(state, dat_name);
  OldDefinitions old_file(std::move(*old_single), std::move(*old_blocks));
  std::optional<RecordFile> new_file = state.files.CreateRecords(temp_name, confdesc::kRecordSize);
  if (!new_file) {
    old_file.Close();
    ReportOpenError(state, temp_name);
  }

  OpenStatusWindow(state.screen, " Status ");
  state.ConferencesDeleted =
      std::any_of(state.conferences.begin(), state.conferences.end(),
                  [](const ConferenceEntry& entry) { return entry.Deleted; });

  // Records are fetched by their old number in the new order; the old file is only read,
  // so until the final rename CONFDESC.DAT is the file as it was.
  const Renumbering numbering(state.conferences);
  std::array<uint8_t, confdesc::kRecordSize> record{};
  std::string progress_line;
  for (const Renumbering::Step& step : numbering.steps()) {
    std::ranges::copy(old_file.Record(step.entry->OldNumber), record.begin());
    PutU16(record, confdesc::kNumberOffset, step.new_number);
    if (step.entry->Cleared) {
      PutLengthPrefixed(record, confdesc::kNameOffset, confdesc::kNameMax, kClearedName);
    }
    new_file->Write(record);
    progress_line.assign("Conf: ");
    progress_line += GetLengthPrefixed(record, confdesc::kNameOffset, confdesc::kNameMax);
    ShowProgress(state.screen, "Rewriting CONFDESC.DAT file!", progress_line);
  }

  old_file.Close();
  // The new definitions must be on the disk before the old ones become the backup.
  new_file->Sync();
  new_file->Close();

  ReplaceFile(state, dat_name, dir + "CONFDESC.BKZ");
  ReplaceFile(state, temp_name, dat_name);
  CloseStatusWindow(state.screen);
}

}  // namespace talvorn
