#include "mailers/gomail_update.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "mailers/gomail_layout.h"
#include "platform/bytes.h"
#include "platform/failure.h"
#include "platform/replace_file.h"

namespace talvorn {
namespace {

// Bytes after the last whole record are carried one by one: record files move whole
// records only. GoMail writes one record, so this is at most a stray remainder.
void CopyTail(DosFiles& files, const std::string& source_name, const std::string& temporary_name,
              uint64_t from_byte) {
  std::optional<RecordFile> source = files.OpenRecords(source_name, 1);
  std::optional<RecordFile> temporary = files.OpenRecords(temporary_name, 1);
  if (!source || !temporary) ThrowRuntimeFailure(kDiskReadError, FailureSite::kOpen, source_name);
  source->Seek(from_byte);
  temporary->Seek(from_byte);
  std::array<uint8_t, 1> byte{};
  while (source->ReadNext(byte)) temporary->Write(byte);
  source->Close();
  temporary->Sync();
  temporary->Close();
}

}  // namespace

MaybeStop UpdateGoMailDat(DosFiles& files, Progress& progress, const Plan& plan) {
  const std::string& dir = plan.settings().GoMailDir;
  const std::string source_name = dir + "gomail.dat";
  const std::string temporary_name = dir + "gomail.$$$";

  std::optional<RecordFile> source = files.OpenRecords(source_name, gomail::kRecordSize);
  if (!source) return ErrorOpening(dir + "GOMAIL.DAT");
  std::optional<RecordFile> temporary = files.CreateRecords(temporary_name, gomail::kRecordSize);
  if (!temporary) return ErrorOpening(dir + "GOMAIL.$$$");
  progress.ShowText("Updating GOMAIL.DAT");

  // A file shorter than one record fails here, before anything is replaced.
  std::vector<uint8_t> record(gomail::kRecordSize);
  source->ReadExact(record);
  const uint16_t old_number = GetU16(record, gomail::kConferenceOffset);
  const std::optional<uint16_t> new_number = plan.renumbering().FindNewNumber(old_number);
  // A conference that is gone leaves GoMail on conference 0, as a user's current
  // conference does; writing no record would lose GoMail's whole configuration.
  PutU16(record, gomail::kConferenceOffset, new_number.value_or(0));
  temporary->Write(record);
  while (source->ReadNext(record)) temporary->Write(record);
  const uint64_t copied = source->Position() * gomail::kRecordSize;
  const bool has_tail = source->SizeBytes() > copied;
  source->Close();
  temporary->Sync();
  temporary->Close();
  if (has_tail) CopyTail(files, source_name, temporary_name, copied);

  if (!new_number) {
    progress.ReportProblem("GoMail's conference " + std::to_string(old_number) + " no longer exists; set to 0 in " +
                           dir + "GOMAIL.DAT");
  }
  ReplaceFile(files, source_name, dir + "gomail.bkz", plan.aside_directory);
  ReplaceFile(files, temporary_name, source_name, plan.aside_directory);
  return {};
}

void ListGoMailDat(Plan& plan, DosFiles& files, const ProcessingStep& step) {
  const std::string& dir = plan.settings().GoMailDir;
  const std::string source = dir + "gomail.dat";
  plan.Add(step, FileUse::kOpen, source, dir + "GOMAIL.DAT").least_bytes = gomail::kRecordSize;
  // Records after the first, and any stray remainder, are carried as well.
  const uint64_t bytes = std::max<uint64_t>(gomail::kRecordSize, files.RegularFileSize(source));
  plan.Add(step, FileUse::kCreate, dir + "gomail.$$$", dir + "GOMAIL.$$$", bytes, dir + "GOMAIL.DAT");
  plan.AddReplacement(step, source, dir + "GOMAIL.DAT", dir + "gomail.bkz", dir + "gomail.$$$", dir + "GOMAIL.$$$");
}

}  // namespace talvorn
