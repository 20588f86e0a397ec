#include "bbsfiles/confdesc_rewrite.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bbsfiles/confdesc_layout.h"
#include "model/numbering.h"
#include "platform/bytes.h"
#include "platform/record_blocks.h"
#include "platform/replace_file.h"

namespace talvorn {
namespace {

// Definitions move a block at a time: the list mostly keeps its order, so most old
// records come from the block read last, and the new ones are written a block at once.
constexpr size_t kBlockRecords = 64;

class OldDefinitions {
 public:
  explicit OldDefinitions(RecordBlocks file) : file_(std::move(file)), whole_blocks_(file_.RecordCount() / kBlockRecords) {}

  // The record of an old number (one the file does not hold is a read failure).
  std::span<const uint8_t> Record(uint16_t number) {
    const uint64_t block = number / kBlockRecords;
    if (block < whole_blocks_) {
      if (held_block_ != block) {
        file_.Read(block * kBlockRecords, block_);
        held_block_ = block;
      }
      return std::span(block_).subspan(number % kBlockRecords * confdesc::kRecordSize, confdesc::kRecordSize);
    }
    file_.Read(number, record_);
    return record_;
  }

  void Close() { file_.Close(); }

 private:
  RecordBlocks file_;
  uint64_t whole_blocks_;
  std::optional<uint64_t> held_block_;
  std::vector<uint8_t> block_ = std::vector<uint8_t>(kBlockRecords * confdesc::kRecordSize);
  std::array<uint8_t, confdesc::kRecordSize> record_{};
};

constexpr const char* kStep = "RewriteConfDesc";

struct ConfDescNames {
  std::string dat;
  std::string temporary;
  std::string backup;
};

ConfDescNames NamesFor(const Plan& plan) {
  const std::string& dir = plan.settings().WildCatDir;
  return {dir + "CONFDESC.DAT", dir + "CONFDESC.$$$", dir + "CONFDESC.BKZ"};
}

class ConfDescRewrite : public ProcessingStep {
 public:
  const char* Name() const override { return kStep; }

  MaybeStop ListFiles(Plan& plan, DosFiles&) const override {
    const ConfDescNames names = NamesFor(plan);
    plan.Add(*this, FileUse::kOpen, names.dat);
    plan.Add(*this, FileUse::kCreate, names.temporary, {}, plan.renumbering().steps().size() * confdesc::kRecordSize,
             names.dat);
    plan.AddReplacement(*this, names.dat, names.dat, names.backup, names.temporary, names.temporary);
    return {};
  }

  ChangeCounts CountChanges(const Plan& plan, DosFiles&, std::string_view) const override {
    return {CountOf(plan.renumbering().steps().size(), "conference record", "conference records")};
  }

  MaybeStop Run(const Plan& plan, DosFiles& files, Progress& progress) const override {
    const ConfDescNames names = NamesFor(plan);
    std::optional<RecordBlocks> old_blocks = RecordBlocks::Open(files, names.dat, confdesc::kRecordSize, kBlockRecords);
    if (!old_blocks) return ErrorOpening(names.dat);
    OldDefinitions old_file(std::move(*old_blocks));
    std::optional<RecordBlocks> new_file = RecordBlocks::Create(files, names.temporary, confdesc::kRecordSize, kBlockRecords);
    if (!new_file) {
      old_file.Close();
      return ErrorOpening(names.temporary);
    }

    progress.StartStep(" Status ");
    // Records are fetched by their old number in the new order; the old file is only
    // read, so until the final rename CONFDESC.DAT is the file as it was.
    std::vector<uint8_t> block(confdesc::kRecordSize * kBlockRecords);
    uint64_t written = 0;
    size_t filled = 0;
    std::string progress_line;
    for (const Renumbering::Step& step : plan.renumbering().steps()) {
      const std::span<uint8_t> record = std::span(block).subspan(filled * confdesc::kRecordSize, confdesc::kRecordSize);
      std::ranges::copy(old_file.Record(step.entry->OldNumber), record.begin());
      PutU16(record, confdesc::kNumberOffset, step.new_number);
      if (step.entry->Cleared) {
        PutLengthPrefixed(record, confdesc::kNameOffset, confdesc::kNameMax, kClearedConferenceName);
      }
      progress_line.assign("Conf: ");
      progress_line += LengthPrefixedView(record, confdesc::kNameOffset, confdesc::kNameMax);
      progress.ShowItem("Rewriting CONFDESC.DAT file!", progress_line);
      if (++filled == kBlockRecords) {
        new_file->Write(written, block);
        written += filled;
        filled = 0;
      }
    }
    new_file->Write(written, std::span(block).first(filled * confdesc::kRecordSize));

    old_file.Close();
    // The new definitions must be on the disk before the old ones become the backup.
    new_file->Sync();
    new_file->Close();

    ReplaceFile(files, names.dat, names.backup, plan.aside_directory);
    ReplaceFile(files, names.temporary, names.dat, plan.aside_directory);
    progress.EndStep();
    return {};
  }
};

}  // namespace

const ProcessingStep& ConfDescRewriteStep() {
  static const ConfDescRewrite step;
  return step;
}

}  // namespace talvorn
