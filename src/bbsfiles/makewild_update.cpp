/*
 * Brings MAKEWILD.DAT over to the new conference numbering. Planning and running both take their
 * names from NamesFor, so the plan lists the very files the run touches. Run loads the file into
 * memory, rebuilds the active set from its own old bits, replaces the count and writes the buffer
 * back; bytes outside those two fields go out as they were read.
 */
#include "bbsfiles/makewild_update.h"

#include <algorithm>
#include <string>
#include <vector>

#include "bbsfiles/bbs_layouts.h"
#include "bbsfiles/renumber_set.h"
#include "bbsfiles/whole_file.h"
#include "platform/bytes.h"
#include "platform/failure.h"

namespace talvorn {
namespace {

constexpr const char* kStep = "UpdateMakewild";

WholeFileNames NamesFor(const Plan& plan) {
  const std::string& dir = plan.settings().WildCatDir;
  return {dir + "makewild.dat", dir + "MAKEWILD.DAT", dir + "MAKEWILD.$$$"};
}

class MakewildUpdate : public ProcessingStep {
 public:
  const char* Name() const override { return kStep; }

  MaybeStop ListFiles(Plan& plan, DosFiles& files) const override {
    ListWholeFileRewrite(plan, files, *this, NamesFor(plan), makewild::kRecordSize);
    return {};
  }

  MaybeStop Run(const Plan& plan, DosFiles& files, Progress& progress) const override {
    progress.StartStep(" Updating MAKEWILD.DAT ");
    const WholeFileNames names = NamesFor(plan);
    // The file is read again: only the count and the active set are ours to change.
    StopOr<std::vector<uint8_t>> read = ReadWholeFile(files, names);
    if (read.stopped()) return read.stop();
    std::vector<uint8_t>& record = *read;
    // The fields changed below lie inside a full record, so a shorter file must fail before they
    // are reached.
    if (record.size() < makewild::kRecordSize) ThrowRuntimeFailure(kDiskReadError, FailureSite::kRead, names.reported);
    // Built as a separate set because old and new numbers can overlap: if conferences 8 and 9
    // swap, setting bits straight in the record would overwrite one still to be tested.
    const ConferenceBitSet active = RenumberBitSet(
        BitSetAt(record, makewild::kActiveConferencesOffset), plan.renumbering(),
        [&](const ConferenceEntry& entry) { progress.ShowItem("Setting ACTIVE Conferences!", "Conf: " + entry.Name); });

    std::ranges::copy(active, MutableBitSetAt(record, makewild::kActiveConferencesOffset).begin());
    PutU16(record, makewild::kConferenceCountOffset, plan.new_count());
    if (MaybeStop stop = PutWholeFileInPlace(files, names, record, plan.aside_directory)) return stop;
    progress.EndStep();
    return {};
  }
};

}  // namespace

const ProcessingStep& MakewildUpdateStep() {
  static const MakewildUpdate step;
  return step;
}

}  // namespace talvorn
