#include "bbsfiles/allusers_update.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "bbsfiles/bbs_layouts.h"
#include "bbsfiles/conference_bit_set.h"
#include "model/numbering.h"
#include "platform/bytes.h"
#include "platform/failure.h"
#include "platform/record_blocks.h"
#include "platform/replace_file.h"

namespace talvorn {
namespace {

// Records moved per transfer: large enough that the file streams, small enough that the
// two blocks stay in the processor's cache (a few hundred kilobytes each; measured
// faster than larger blocks) and memory stays small whatever the number of users.
constexpr size_t kBlockRecords = 64;

struct UserFileShape {
  size_t old_length;
  size_t new_length;
  uint32_t old_count;  // values held by an old record
  uint32_t new_count;  // values held by a new record
};

UserFileShape ShapeFor(const Plan& plan) {
  return {allusers::RecordLength(plan.old_count()), allusers::RecordLength(plan.new_count()), plan.old_count(),
          plan.new_count()};
}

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

// Little-endian words inside a set's bytes, for moving many bits at once: a single load
// or store where the machine is little-endian itself.
uint64_t LoadWord(const uint8_t* bytes) {
  uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, bytes, sizeof word);
  } else {
    for (int i = 0; i < 8; ++i) word |= uint64_t{bytes[i]} << (8 * i);
  }
  return word;
}

void StoreWord(uint8_t* bytes, uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(bytes, &word, sizeof word);
  } else {
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(word >> (8 * i));
  }
}

// Where every user's sets, values and current conference move, worked out once from the
// list: each user then costs a few block moves instead of a walk of the list per user.
class UserConversion {
 public:
  UserConversion(const Renumbering& renumbering, const UserFileShape& shape);

  // `old_record` and `new_record` are whole records of the old and new length, in
  // separate buffers.
  void Convert(std::span<const uint8_t> old_record, std::span<uint8_t> new_record) const;

 private:
  static constexpr uint32_t kNoSource = UINT32_MAX;
  // Conferences `to` .. `to + length - 1` of the new record take what old conferences
  // `from` .. `from + length - 1` held (zeros when `from` is kNoSource).
  struct Run {
    uint32_t to;
    uint32_t from;
    uint32_t length;
  };
  // A set being built, with room for a 64-bit store at any byte of it.
  using PaddedSet = std::array<uint8_t, kConferenceBitSetSize + 8>;

  static void AddRun(std::vector<Run>& runs, uint32_t to, uint32_t from);
  void ConvertSets(const uint8_t* old_record, uint8_t* new_record) const;

  std::vector<Run> value_runs_;  // cover the new values in order, gaps as zero runs
  std::vector<Run> bit_runs_;    // carried bits only; the rest stay clear
  std::vector<uint16_t> current_by_old_;
  size_t old_length_;
  size_t new_length_;
};

void UserConversion::AddRun(std::vector<Run>& runs, uint32_t to, uint32_t from) {
  if (!runs.empty()) {
    Run& last = runs.back();
    const bool follows_from =
        from == kNoSource ? last.from == kNoSource : last.from != kNoSource && from == last.from + last.length;
    if (to == last.to + last.length && follows_from) {
      ++last.length;
      return;
    }
  }
  runs.push_back({to, from, 1});
}

UserConversion::UserConversion(const Renumbering& renumbering, const UserFileShape& shape)
    : old_length_(shape.old_length), new_length_(shape.new_length) {
  // A cleared conference keeps the user's value but loses its bits and the current
  // conference; numbers beyond the old record have no value; numbers from the set's
  // limit up have no bit. Should two entries share an old number, the bits go to both,
  // each new value is the last one written and the first entry takes the current one.
  std::vector<uint32_t> value_from(shape.new_count, kNoSource);
  std::vector<bool> current_found;
  for (const Renumbering::Step& step : renumbering.steps()) {
    const uint32_t old_number = step.entry->OldNumber;
    const uint16_t new_number = step.new_number;
    if (new_number < shape.new_count) value_from[new_number] = old_number < shape.old_count ? old_number : kNoSource;
    if (step.entry->Cleared) continue;
    if (old_number < kConferenceBitSetLimit && new_number < kConferenceBitSetLimit) {
      AddRun(bit_runs_, new_number, old_number);
    }
    if (old_number >= current_by_old_.size()) {
      current_by_old_.resize(old_number + 1u, 0);
      current_found.resize(old_number + 1u, false);
    }
    if (!current_found[old_number]) {
      current_found[old_number] = true;
      current_by_old_[old_number] = new_number;
    }
  }
  for (uint32_t number = 0; number < shape.new_count; ++number) AddRun(value_runs_, number, value_from[number]);
}

// Both sets at once, read straight from the old record: a 64-bit load at any byte of
// either set stays inside the record's fixed part, and the bits beyond a move are masked.
static_assert(allusers::kConferenceSet2Offset + kConferenceBitSetSize + 8 <= allusers::kFixedPart);

void UserConversion::ConvertSets(const uint8_t* old_record, uint8_t* new_record) const {
  const uint8_t* old_set1 = old_record + allusers::kConferenceSet1Offset;
  const uint8_t* old_set2 = old_record + allusers::kConferenceSet2Offset;
  PaddedSet new_set1{};
  PaddedSet new_set2{};
  // Up to 56 bits a move: with a shift of at most 7 they stay inside one 64-bit word.
  constexpr uint32_t kChunk = 56;
  for (const Run& run : bit_runs_) {
    for (uint32_t done = 0; done < run.length; done += kChunk) {
      const uint64_t mask = (uint64_t{1} << std::min(kChunk, run.length - done)) - 1;
      const uint32_t source = run.from + done;
      const uint32_t target = run.to + done;
      const uint64_t bits1 = (LoadWord(old_set1 + source / 8) >> (source % 8)) & mask;
      const uint64_t bits2 = (LoadWord(old_set2 + source / 8) >> (source % 8)) & mask;
      uint8_t* word1 = &new_set1[target / 8];
      uint8_t* word2 = &new_set2[target / 8];
      StoreWord(word1, LoadWord(word1) | (bits1 << (target % 8)));
      StoreWord(word2, LoadWord(word2) | (bits2 << (target % 8)));
    }
  }
  std::copy_n(new_set1.begin(), kConferenceBitSetSize, new_record + allusers::kConferenceSet1Offset);
  std::copy_n(new_set2.begin(), kConferenceBitSetSize, new_record + allusers::kConferenceSet2Offset);
}

void UserConversion::Convert(std::span<const uint8_t> old_record, std::span<uint8_t> new_record) const {
  if (old_record.size() != old_length_ || new_record.size() != new_length_) {
    throw std::logic_error("user record conversion given records of the wrong length");
  }
  const uint8_t* old_bytes = old_record.data();
  uint8_t* new_bytes = new_record.data();
  std::copy_n(old_bytes, allusers::kFixedPart, new_bytes);
  ConvertSets(old_bytes, new_bytes);
  const uint16_t old_current = GetU16(old_record, allusers::kCurrentConferenceOffset);
  PutU16(new_record, allusers::kCurrentConferenceOffset,
         old_current < current_by_old_.size() ? current_by_old_[old_current] : uint16_t{0});
  // The runs were built inside both lengths; values move as their stored bytes.
  const uint8_t* old_values = old_bytes + allusers::kConferenceValuesOffset;
  uint8_t* new_values = new_bytes + allusers::kConferenceValuesOffset;
  for (const Run& run : value_runs_) {
    if (run.from == kNoSource) {
      std::fill_n(new_values + 4 * size_t{run.to}, 4 * size_t{run.length}, uint8_t{0});
    } else {
      std::copy_n(old_values + 4 * size_t{run.from}, 4 * size_t{run.length}, new_values + 4 * size_t{run.to});
    }
  }
}

constexpr const char* kStep = "UpdateAllUsers";

struct UserFileNames {
  std::string dat;
  std::string temporary;
  std::string backup;
};

UserFileNames NamesFor(const Plan& plan) {
  return {plan.user_path + "ALLUSERS.DAT", plan.user_path + "ALLUSERS.$$$", plan.user_path + "ALLUSERS.BKZ"};
}

// What follows the last whole record: shorter than one record, so one read and one write.
MaybeStop CopyTail(DosFiles& files, const UserFileNames& names, uint64_t from_byte) {
  std::optional<RecordFile> source = files.OpenRecords(names.dat, 1);
  if (!source) return ErrorOpening(names.dat);
  const uint64_t size = source->SizeBytes();
  if (size <= from_byte) {
    source->Close();
    return {};
  }
  std::vector<uint8_t> tail(static_cast<size_t>(size - from_byte));
  source->ReadBytesAt(from_byte, tail);
  source->Close();
  std::optional<RecordFile> copy = files.OpenRecords(names.temporary, 1);
  if (!copy) return ErrorOpening(names.temporary);
  copy->WriteBytesAt(from_byte, tail);
  copy->Sync();
  copy->Close();
  return {};
}

// "a 37-byte partial record at the end ...": what the run does with the bytes after the
// last whole record, for the preview and the closing summary.
std::string TailNote(uint64_t tail_bytes, bool rebuild) {
  return "a " + std::to_string(tail_bytes) + "-byte partial record at the end " +
         (rebuild ? "is not copied; ALLUSERS.BKZ keeps it" : "is left as it is");
}

class AllUsersUpdate : public ProcessingStep {
 public:
  const char* Name() const override { return kStep; }

  MaybeStop ListFiles(Plan& plan, DosFiles& files) const override {
    const UserFileNames names = NamesFor(plan);
    const uint64_t old_length = allusers::RecordLength(plan.old_count());
    // The header record holds the record length.
    plan.Add(*this, FileUse::kOpen, names.dat).least_bytes = old_length;
    uint64_t size = 0;
    if (std::optional<RecordFile> users = files.OpenRecords(names.dat, old_length)) {
      size = users->SizeBytes();
      users->Close();
    }
    const uint64_t records = size / old_length;
    // A partial record at the end is no user: in place its bytes follow the whole
    // records unchanged; a rebuilt file leaves them out, and the old file keeps them.
    const uint64_t tail = size % old_length;
    if (tail != 0) plan.file_notes.push_back({names.dat, TailNote(tail, plan.rebuild_user_file())});
    // Updated in place, the file is still written anew and the old one kept aside: a
    // user file changed record by record could not be put back after an interruption.
    plan.Add(*this, FileUse::kCreate, names.temporary, {},
             records * allusers::RecordLength(plan.new_count()) + (plan.rebuild_user_file() ? 0 : tail), names.dat);
    if (plan.rebuild_user_file()) {
      plan.AddReplacement(*this, names.dat, names.dat, names.backup, names.temporary, names.temporary);
    } else {
      plan.Add(*this, FileUse::kMoveAside, names.dat);
      plan.Add(*this, FileUse::kRenameFrom, names.temporary);
      plan.Add(*this, FileUse::kRenameTo, names.dat);
    }
    return {};
  }

  ChangeCounts CountChanges(const Plan& plan, DosFiles& files, std::string_view file_name) const override {
    const uint64_t old_length = allusers::RecordLength(plan.old_count());
    const uint64_t records = files.RegularFileSize(file_name) / old_length;
    const uint64_t users = records > 0 ? records - 1 : 0;
    if (plan.rebuild_user_file()) {
      return {"every one of " + CountOf(users, "user record", "user records") + " rebuilt for " +
              std::to_string(plan.new_count()) + " conferences"};
    }
    std::optional<uint64_t> changed;
    try {
      changed = CountUsersChangedInPlace(plan, files);
    } catch (const UnexpectedFailure&) {
      // A file that cannot be read through is the run's to report.
    }
    if (!changed) return {"user records renumbered where they stand"};
    // A user file in which nothing changes is still written, the same bytes again.
    return {std::to_string(*changed) + " of " + CountOf(users, "user record", "user records") + " change",
            *changed == 0};
  }

  MaybeStop Run(const Plan& plan, DosFiles& files, Progress& progress) const override;
};

MaybeStop AllUsersUpdate::Run(const Plan& plan, DosFiles& files, Progress& progress) const {
  const UserFileNames names = NamesFor(plan);
  const UserFileShape shape = ShapeFor(plan);
  const bool rebuild = plan.rebuild_user_file();

  auto users = RecordBlocks::Open(files, names.dat, shape.old_length, kBlockRecords);
  if (!users) return ErrorOpening(names.dat);
  std::optional<RecordBlocks> rebuilt = RecordBlocks::Create(files, names.temporary, shape.new_length, kBlockRecords);
  if (!rebuilt) return ErrorOpening(names.temporary);
  progress.StartStep(" Updating USERINFO.DAT ");

  const UserConversion conversion(plan.renumbering(), shape);
  const uint64_t record_count = users->RecordCount();
  if (record_count == 0) ThrowRuntimeFailure(kDiskReadError, FailureSite::kRead, names.dat);  // no header

  // Records are converted from one block into the other, in place too: the old file
  // stays whole, as the run's undo data.
  std::vector<uint8_t> old_block(kBlockRecords * shape.old_length);
  std::vector<uint8_t> new_block(kBlockRecords * shape.new_length);
  std::string progress_line;

  for (uint64_t first = 0; first < record_count; first += kBlockRecords) {
    const size_t count = static_cast<size_t>(std::min<uint64_t>(kBlockRecords, record_count - first));
    users->Read(first, std::span(old_block).first(count * shape.old_length));
    for (size_t i = 0; i < count; ++i) {
      const std::span<const uint8_t> old_record =
          std::span(old_block).subspan(i * shape.old_length, shape.old_length);
      const std::span<uint8_t> new_record = std::span(new_block).subspan(i * shape.new_length, shape.new_length);
      if (first + i == 0) {
        ConvertHeader(old_record, new_record, shape);
      } else if (GetU32(old_record, allusers::kDeletedMarkOffset) != 0) {
        CopyDeleted(old_record, new_record, shape);
      } else {
        progress_line.assign("User: ");
        progress_line += LengthPrefixedView(old_record, allusers::kUserNameOffset, allusers::kUserNameMax);
        progress.ShowItem("Updating Conference Settings", progress_line);
        conversion.Convert(old_record, new_record);
      }
    }
    rebuilt->Write(first, std::span(new_block).first(count * shape.new_length));
  }
  users->Close();
  rebuilt->Sync();
  rebuilt->Close();
  // In place, bytes after the last whole record stay as they were.
  if (!rebuild) {
    if (MaybeStop stop = CopyTail(files, names, record_count * shape.old_length)) return stop;
  }

  if (rebuild) {
    ReplaceFile(files, names.dat, names.backup, plan.aside_directory);
  } else {
    MoveAside(files, names.dat, plan.aside_directory);
  }
  ReplaceFile(files, names.temporary, names.dat, plan.aside_directory);
  progress.EndStep();
  return {};
}

}  // namespace

const ProcessingStep& AllUsersUpdateStep() {
  static const AllUsersUpdate step;
  return step;
}

std::optional<uint64_t> CountUsersChangedInPlace(const Plan& plan, DosFiles& files) {
  const UserFileShape shape = ShapeFor(plan);
  if (shape.old_length != shape.new_length) return std::nullopt;
  auto users = RecordBlocks::Open(files, NamesFor(plan).dat, shape.old_length, kBlockRecords);
  if (!users) return std::nullopt;
  const UserConversion conversion(plan.renumbering(), shape);
  const uint64_t record_count = users->RecordCount();
  std::vector<uint8_t> old_block(kBlockRecords * shape.old_length);
  std::vector<uint8_t> new_record(shape.new_length);
  uint64_t changed = 0;
  // The header and deleted records go through unchanged.
  for (uint64_t first = 0; first < record_count; first += kBlockRecords) {
    const size_t count = static_cast<size_t>(std::min<uint64_t>(kBlockRecords, record_count - first));
    users->Read(first, std::span(old_block).first(count * shape.old_length));
    for (size_t i = 0; i < count; ++i) {
      const std::span<const uint8_t> old_record =
          std::span(old_block).subspan(i * shape.old_length, shape.old_length);
      if (first + i == 0 || GetU32(old_record, allusers::kDeletedMarkOffset) != 0) continue;
      conversion.Convert(old_record, new_record);
      if (!std::equal(old_record.begin(), old_record.end(), new_record.begin())) ++changed;
    }
  }
  users->Close();
  return changed;
}

}  // namespace talvorn
