#include "mailers/gomail_update.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "driver/replace_file.h"
#include "driver/report_error.h"
#include "driver/status_window.h"
#include "mailers/gomail_layout.h"
#include "platform/bytes.h"
#include "platform/failure.h"

namespace talvorn {
namespace {

// Bytes after the last whole record are carried one by one: record files move whole
// records only. GoMail writes one record, so this is at most a stray remainder.
void CopyTail(RunState& state, const std::string& source_name, const std::string& temporary_name,
              uint64_t from_byte) {
  std::optional<RecordFile> source = state.files.OpenRecords(source_name, 1);
  std::optional<RecordFile> temporary = state.files.OpenRecords(temporary_name, 1);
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

void UpdateGoMailDat(RunState& state, const Renumbering& numbers) {
  const std::string& dir = state.settings.GoMailDir;
  const std::string source_name = dir + "gomail.dat";
  const std::string temporary_name = dir + "gomail.$$$";

  std::optional<RecordFile> source = state.files.OpenRecords(source_name, gomail::kRecordSize);
  if (!source) ReportOpenError(state, dir + "GOMAIL.DAT");
  std::optional<RecordFile> temporary = state.files.CreateRecords(temporary_name, gomail::kRecordSize);
  if (!temporary) ReportOpenError(state, dir + "GOMAIL.$$$");
  ShowStatusText(state.screen, "Updating GOMAIL.DAT");

  // A file shorter than one record fails here, before anything is replaced.
  std::vector<uint8_t> record(gomail::kRecordSize);
  source->ReadExact(record);
  const uint16_t old_number = GetU16(record, gomail::kConferenceOffset);
  const std::optional<uint16_t> new_number = numbers.FindNewNumber(old_number);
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
  if (has_tail) CopyTail(state, source_name, temporary_name, copied);

  if (!new_number) {
    ReportError(state,
                "GoMail's conference " + std::to_string(old_number) + " no longer exists; set to 0 in " +
                    dir + "GOMAIL.DAT",
                false);
  }
  ReplaceFile(state, source_name, dir + "gomail.bkz");
  ReplaceFile(state, temporary_name, source_name);
}

}  // namespace talvorn
