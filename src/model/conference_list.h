#pragma once
// The conference model: one entry per CONFDESC.DAT record, in the new order. Entries are
// never added or removed after reading, only relinked (splice keeps every entry where it
// is in memory, so TagList's references stay valid) and marked.
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace talvorn {

struct ConferenceEntry {
  std::string Name;         // at most 25 characters
  std::string MessagePath;  // at most 67 characters; file names are appended directly
  uint16_t OldNumber = 0;   // the conference's number before the reorganisation
  bool Tagged = false;      // held in TagList
  bool Deleted = false;
  bool Cleared = false;
};

using ConferenceList = std::list<ConferenceEntry>;
using ConferenceRef = ConferenceList::iterator;

// The tagged conferences in tagging order; slot s (from 1) is tags[s - 1].
struct TagList {
  static constexpr size_t kSlots = 99;
  std::vector<ConferenceRef> tags;

  bool Full() const { return tags.size() >= kSlots; }
  void Clear() { tags.clear(); }
};

}  // namespace talvorn
