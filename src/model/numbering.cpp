#include "model/numbering.h"

namespace talvorn {

Renumbering::Renumbering(const ConferenceList& list) {
  uint16_t counter = 0;
  for (const ConferenceEntry& entry : list) {
    if (entry.OldNumber >= by_old_.size()) by_old_.resize(entry.OldNumber + 1u);
    NumberedConference& slot = by_old_[entry.OldNumber];
    // Old numbers are record indexes and so unique; should two entries share one, the
    // first in list order wins, as a walk from the head would find it.
    if (slot.entry != nullptr) {
      if (!entry.Deleted) steps_.push_back({&entry, counter++});
      continue;
    }
    slot.entry = &entry;
    slot.deleted = entry.Deleted;
    slot.cleared = entry.Cleared;
    if (entry.Deleted) continue;
    slot.new_number = counter;
    steps_.push_back({&entry, counter});
    ++counter;
  }
  new_count_ = counter;
}

const NumberedConference& Renumbering::ByOld(uint32_t old_number) const {
  static const NumberedConference kNone{};
  return old_number < by_old_.size() ? by_old_[old_number] : kNone;
}

std::optional<uint16_t> Renumbering::FindNewNumber(uint32_t old_number) const {
  const NumberedConference& slot = ByOld(old_number);
  if (slot.entry == nullptr || slot.deleted || slot.cleared) return std::nullopt;
  return slot.new_number;
}

std::optional<uint16_t> Renumbering::NewNumberKeepingCleared(uint32_t old_number) const {
  const NumberedConference& slot = ByOld(old_number);
  if (slot.entry == nullptr || slot.deleted) return std::nullopt;
  return slot.new_number;
}

}  // namespace talvorn
