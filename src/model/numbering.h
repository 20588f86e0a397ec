#pragma once
// The one renumbering rule: walking the list from its head, an entry that is not
// Deleted gets as NewNumber the count of non-Deleted entries before it (a Cleared entry
// keeps its place and number). Computed once into a table indexed by OldNumber, so
// updaters that work per user or per line need no walk of the list.
#include <cstdint>
#include <optional>
#include <vector>

#include "model/conference_list.h"

namespace talvorn {

struct NumberedConference {
  const ConferenceEntry* entry = nullptr;  // none: no entry carries this old number
  bool deleted = false;
  bool cleared = false;
  uint16_t new_number = 0;  // meaningful unless deleted
};

class Renumbering {
 public:
  explicit Renumbering(const ConferenceList& list);

  // Entries not marked Deleted: the new conference count.
  uint16_t new_count() const { return new_count_; }

  // The slot for an old number (an empty slot when no entry carries it).
  const NumberedConference& ByOld(uint32_t old_number) const;

  // NewNumber of the conference with this old number when it is neither Deleted nor
  // Cleared: where its bits, current-conference fields and mail lines go.
  std::optional<uint16_t> FindNewNumber(uint32_t old_number) const;
  // NewNumber when it is not Deleted (Cleared included): where its per-conference
  // values go.
  std::optional<uint16_t> NewNumberKeepingCleared(uint32_t old_number) const;

  // The entries in list order with their new numbers (deleted ones skipped).
  struct Step {
    const ConferenceEntry* entry;
    uint16_t new_number;
  };
  const std::vector<Step>& steps() const { return steps_; }

 private:
  std::vector<NumberedConference> by_old_;
  std::vector<Step> steps_;
  uint16_t new_count_ = 0;
};

}  // namespace talvorn
