/*
 * Plans, reads and replaces a small file as one block of bytes. The entries planned here follow
 * the order in which PutWholeFileInPlace works: create the copy, move the old file aside, rename
 * the copy.
 */
#include "bbsfiles/whole_file.h"

#include <algorithm>
#include <optional>

#include "platform/replace_file.h"

namespace talvorn {

void ListWholeFileRewrite(Plan& plan, DosFiles& files, const ProcessingStep& step, const WholeFileNames& names,
                          uint64_t least_bytes) {
  plan.Add(step, FileUse::kOpen, names.name, names.reported).least_bytes = least_bytes;
  // The copy is planned at the larger of the two sizes: with a least size of 100, a 250-byte file
  // plans 250 and a 40-byte one plans 100.
  plan.Add(step, FileUse::kCreate, names.temporary, {}, std::max(least_bytes, files.RegularFileSize(names.name)),
           names.reported);
  plan.Add(step, FileUse::kMoveAside, names.name, names.reported);
  plan.Add(step, FileUse::kRenameFrom, names.temporary);
  plan.Add(step, FileUse::kRenameTo, names.name, names.reported);
}

StopOr<std::vector<uint8_t>> ReadWholeFile(DosFiles& files, const WholeFileNames& names) {
  std::optional<RecordFile> measure = files.OpenRecords(names.name, 1);
  if (!measure) return ErrorOpening(names.reported);
  const uint64_t size = measure->SizeBytes();
  measure->Close();
  std::vector<uint8_t> bytes(size);
  if (size == 0) return bytes;
  // Opened again with the whole size as its record length, so one exact read fetches everything;
  // the return above keeps that length from being 0.
  std::optional<RecordFile> file = files.OpenRecords(names.name, size);
  if (!file) return ErrorOpening(names.reported);
  file->ReadExact(bytes);
  file->Close();
  return bytes;
}

MaybeStop PutWholeFileInPlace(DosFiles& files, const WholeFileNames& names, const std::vector<uint8_t>& bytes,
                              std::string_view aside) {
  std::optional<RecordFile> copy = files.CreateRecords(names.temporary, std::max<size_t>(bytes.size(), 1));
  if (!copy) return ErrorOpening(names.temporary);
  if (!bytes.empty()) copy->Write(bytes);
  // The copy is flushed and closed before the old file gives up its name, so the name never passes
  // to data still unwritten.
  copy->Sync();
  copy->Close();
  MoveAside(files, names.name, aside);
  ReplaceFile(files, names.temporary, names.name, aside);
  return {};
}

}  // namespace talvorn
