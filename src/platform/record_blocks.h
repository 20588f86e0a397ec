#pragma once
// A file of fixed-length records moved a block of records at a time, so that a large
// file costs a few large transfers rather than one per record. Whole blocks (aligned to
// the block size) go through one transfer; a shorter run goes record by record.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/dos_files.h"
#include "platform/record_file.h"

namespace talvorn {

class RecordBlocks {
 public:
  // None when the file cannot be opened (or created) as DosFiles would refuse it.
  static std::optional<RecordBlocks> Open(DosFiles& files, std::string_view dos_name, size_t record_size,
                                          size_t block_records);
  static std::optional<RecordBlocks> Create(DosFiles& files, std::string_view dos_name, size_t record_size,
                                            size_t block_records);

  size_t record_size() const { return single_.record_size(); }
  size_t block_records() const { return block_records_; }
  // Whole records in the file; a trailing partial record is not counted.
  uint64_t RecordCount() const { return single_.RecordCount(); }

  // Reads or writes buffer.size() / record_size() records from record `first` on; the
  // buffer holds whole records. A missing record is a read failure.
  void Read(uint64_t first, std::span<uint8_t> buffer);
  void Write(uint64_t first, std::span<const uint8_t> buffer);

  void Sync() { single_.Sync(); }
  void Close();

 private:
  RecordBlocks(RecordFile single, RecordFile block, size_t block_records)
      : single_(std::move(single)), block_(std::move(block)), block_records_(block_records) {}

  bool IsWholeBlock(uint64_t first, size_t bytes) const;

  RecordFile single_;
  RecordFile block_;  // the same file, one record per block
  size_t block_records_;
};

}  // namespace talvorn
