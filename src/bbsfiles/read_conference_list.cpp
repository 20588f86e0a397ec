/*
 * Turns CONFDESC.DAT into the conference list the other steps work from, and words the notice for
 * counted conferences that have no record. The file's size is checked before any entry is made: it
 * must be a multiple of the record size and within the conference limit. Entries then come either
 * from bytes the caller has already read or from the file, record by record, and both ways build
 * them with ConferenceFromRecord.
 */
#include "bbsfiles/read_conference_list.h"

#include <array>
#include <string>

#include "bbsfiles/confdesc_layout.h"
#include "model/processing_step.h"
#include "model/program_identity.h"
#include "platform/bytes.h"

namespace talvorn {

ConferenceEntry ConferenceFromRecord(std::span<const uint8_t> record, uint16_t index) {
  ConferenceEntry entry;
  entry.Name = GetLengthPrefixed(record, confdesc::kNameOffset, confdesc::kNameMax);
  entry.MessagePath = GetLengthPrefixed(record, confdesc::kMessagePathOffset, confdesc::kMessagePathMax);
  entry.OldNumber = index;
  return entry;
}

std::string ConferencesWithoutRecord(uint64_t counted, uint64_t records) {
  // Leaving here also keeps counted - 1 from wrapping around when the count is 0.
  if (records >= counted) return {};
  const uint64_t first = records;
  const uint64_t last = counted - 1;
  std::string which;
  // Missing numbers run from records to counted - 1. With 12 counted, 11 records give "conference
  // 11", 10 give "10 and 11", and 9 give "9 to 11".
  if (first == last) {
    which = "conference " + std::to_string(first) + " has no record and drops out";
  } else {
    which = "conferences " + std::to_string(first) + (last == first + 1 ? " and " : " to ") + std::to_string(last) +
            " have no record and drop out";
  }
  return "MAKEWILD.DAT counts " + std::to_string(counted) + " conferences, CONFDESC.DAT holds " +
         std::to_string(records) + (records == 1 ? " record: " : " records: ") + which;
}

StopOr<ConferenceList> ReadConferenceList(DosFiles& files, const std::string& wildcat_dir,
                                          const DosFiles::FileStart* read) {
  const std::string name = wildcat_dir + "CONFDESC.DAT";
  std::optional<RecordFile> file = files.OpenRecords(name, confdesc::kRecordSize);
  if (!file) return ErrorOpening(name);

  // A size handed in by the caller takes precedence, so the checks and the record count match the
  // bytes that came with it.
  const uint64_t size = read != nullptr ? read->size : file->SizeBytes();
  if (size % confdesc::kRecordSize != 0) {
    file->Close();
    return EndsInPartialRecord(name, size, confdesc::kRecordSize);
  }
  // A bigger board is refused before anything changes.
  const uint64_t records = size / confdesc::kRecordSize;
  if (records > kMaxConferences) {
    file->Close();
    return StepStop{"CONFDESC.DAT holds " + std::to_string(records) + " conferences; at most " +
                    std::to_string(kMaxConferences) + " can be processed."};
  }

  ConferenceList list;
  // If the caller's bytes stop short of the size, this branch is passed over and the loop below
  // reads the records from the file.
  if (read != nullptr && read->bytes.size() >= size) {
    for (uint64_t k = 0; k < records; ++k) {
      const std::span<const uint8_t> record(read->bytes.data() + k * confdesc::kRecordSize, confdesc::kRecordSize);
      list.push_back(ConferenceFromRecord(record, static_cast<uint16_t>(k)));
    }
    file->Close();
    return list;
  }
  std::array<uint8_t, confdesc::kRecordSize> record{};
  while (!file->AtEnd()) {
    // Record k describes conference k: the index, not the stored Number, names the
    // record the rewrite must fetch, so a damaged Number cannot lose or duplicate one.
    const auto index = static_cast<uint16_t>(file->Position());
    file->ReadExact(record);  // a trailing partial record fails here
    list.push_back(ConferenceFromRecord(record, index));
  }
  file->Close();
  return list;
}

}  // namespace talvorn
