/*
 * Keeps two descriptors on one file, one counting in records and the other in blocks, and picks
 * between them on each call by where the run starts and how long it is. Both reach the same kernel
 * file, so what one writes the other reads. Each call seeks before it transfers, so no position
 * carries over from an earlier one.
 */
#include "platform/record_blocks.h"

#include <stdexcept>

namespace talvorn {

std::optional<RecordBlocks> RecordBlocks::Open(DosFiles& files, std::string_view dos_name, size_t record_size,
                                               size_t block_records) {
  auto single = files.OpenRecords(dos_name, record_size);
  if (!single) return std::nullopt;
  auto block = files.OpenRecords(dos_name, record_size * block_records);
  if (!block) return std::nullopt;
  return RecordBlocks(std::move(*single), std::move(*block), block_records);
}

std::optional<RecordBlocks> RecordBlocks::Create(DosFiles& files, std::string_view dos_name, size_t record_size,
                                                 size_t block_records) {
  auto single = files.CreateRecords(dos_name, record_size);
  if (!single) return std::nullopt;
  auto block = files.OpenRecords(dos_name, record_size * block_records);
  if (!block) return std::nullopt;
  return RecordBlocks(std::move(*single), std::move(*block), block_records);
}

bool RecordBlocks::IsWholeBlock(uint64_t first, size_t bytes) const {
  if (bytes % record_size() != 0) throw std::invalid_argument("buffer of partial records");
  // With 32 records to a block, a 32-record buffer at record 64 is block 2; at record 65, or with
  // 64 records, the transfer goes record by record.
  return bytes == block_.record_size() && first % block_records_ == 0;
}

void RecordBlocks::Read(uint64_t first, std::span<uint8_t> buffer) {
  if (IsWholeBlock(first, buffer.size())) {
    block_.Seek(first / block_records_);
    // Throws when the file ends inside the block, so a short tail has to be asked for with a
    // shorter buffer.
    block_.ReadExact(buffer);
    return;
  }
  single_.Seek(first);
  for (size_t offset = 0; offset < buffer.size(); offset += record_size()) {
    single_.ReadExact(buffer.subspan(offset, record_size()));
  }
}

void RecordBlocks::Write(uint64_t first, std::span<const uint8_t> buffer) {
  if (IsWholeBlock(first, buffer.size())) {
    block_.Seek(first / block_records_);
    block_.Write(buffer);
    return;
  }
  single_.Seek(first);
  for (size_t offset = 0; offset < buffer.size(); offset += record_size()) {
    single_.Write(buffer.subspan(offset, record_size()));
  }
}

void RecordBlocks::Close() {
  // If this throws, single_ stays open until its destructor closes it.
  block_.Close();
  single_.Close();
}

}  // namespace talvorn
