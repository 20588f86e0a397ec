/*
 * Renumbers the conference set of each security level in SECLEVEL.DAT. Planning refuses a file
 * whose size is not a multiple of the record size; the run then loads the file, walks it level by
 * level and changes the sets inside the buffer. The file is replaced once, after the last level,
 * so a stop before that leaves the old one under its name.
 */
#include "bbsfiles/seclevel_update.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "bbsfiles/bbs_layouts.h"
#include "bbsfiles/renumber_set.h"
#include "bbsfiles/whole_file.h"
#include "platform/bytes.h"

namespace talvorn {
namespace {

constexpr const char* kStep = "UpdateSecLevels";

WholeFileNames NamesFor(const Plan& plan) {
  const std::string& dir = plan.settings().WildCatDir;
  return {dir + "SECLEVEL.DAT", dir + "SECLEVEL.DAT", dir + "SECLEVEL.$$$"};
}

class SecLevelUpdate : public ProcessingStep {
 public:
  const char* Name() const override { return kStep; }

  MaybeStop ListFiles(Plan& plan, DosFiles& files) const override {
    const WholeFileNames names = NamesFor(plan);
    // A level cut short would keep its old members under the new numbering: refused
    // before the first change.
    if (const uint64_t size = files.RegularFileSize(names.name); size % seclevel::kRecordSize != 0) {
      return EndsInPartialRecord(names.reported, size, seclevel::kRecordSize);
    }
    // No least size is asked for: an empty file passes the remainder test, has no levels to change
    // and is written back empty.
    ListWholeFileRewrite(plan, files, *this, names, 0);
    return {};
  }

  MaybeStop Run(const Plan& plan, DosFiles& files, Progress& progress) const override {
    const WholeFileNames names = NamesFor(plan);
    StopOr<std::vector<uint8_t>> read = ReadWholeFile(files, names);
    if (read.stopped()) return read.stop();
    std::vector<uint8_t>& bytes = *read;
    // The BBS calls the file's subject its security levels; the title keeps that name.
    progress.StartStep(" Updating SECURITY.DAT ");

    // Declared outside the loop so that its storage is reused, since the callback runs for every
    // conference carried over in every level.
    std::string conference_line;
    // Counts full records, so the offsets used inside stay within the buffer; any shorter tail
    // would be written back unchanged.
    for (size_t start = 0; start + seclevel::kRecordSize <= bytes.size(); start += seclevel::kRecordSize) {
      const std::span<uint8_t> record = std::span(bytes).subspan(start, seclevel::kRecordSize);
      const std::string level_line =
          "Security Level: " + GetLengthPrefixed(record, seclevel::kLevelNameOffset, seclevel::kLevelNameMax);
      const ConferenceBitSet members = RenumberBitSet(
          BitSetAt(record, seclevel::kLevelConferencesOffset), plan.renumbering(), [&](const ConferenceEntry& entry) {
            conference_line.assign("Conf: ");
            conference_line += entry.Name;
            progress.ShowItem(level_line, conference_line);
          });
      // The record is a view into bytes, so this copy changes the buffer that is written out
      // below.
      std::ranges::copy(members, MutableBitSetAt(record, seclevel::kLevelConferencesOffset).begin());
    }
    if (MaybeStop stop = PutWholeFileInPlace(files, names, bytes, plan.aside_directory)) return stop;
    progress.EndStep();
    return {};
  }
};

}  // namespace

const ProcessingStep& SecLevelUpdateStep() {
  static const SecLevelUpdate step;
  return step;
}

}  // namespace talvorn
