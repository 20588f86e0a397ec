#pragma once
// A conference set rebuilt for the new numbering: each conference's bit moves to its new
// number; the bits of cleared and deleted conferences, and of numbers no conference
// carries, are dropped.
#include "bbsfiles/conference_bit_set.h"
#include "model/numbering.h"

namespace talvorn {

// `on_carried(entry)` runs for every bit carried over, in list order (the updaters show
// their progress lines there).
template <typename OnCarried>
ConferenceBitSet RenumberBitSet(BitSetView old_set, const Renumbering& renumbering, OnCarried&& on_carried) {
  ConferenceBitSet new_set{};
  for (const Renumbering::Step& step : renumbering.steps()) {
    if (step.entry->Cleared || !IsConferenceBitSet(old_set, step.entry->OldNumber)) continue;
    on_carried(*step.entry);
    SetConferenceBit(new_set, step.new_number);
  }
  return new_set;
}

inline ConferenceBitSet RenumberBitSet(BitSetView old_set, const Renumbering& renumbering) {
  return RenumberBitSet(old_set, renumbering, [](const ConferenceEntry&) {});
}

}  // namespace talvorn
