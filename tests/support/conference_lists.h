#pragma once
// Conference lists as tests build and compare them.
#include <string>
#include <vector>

#include "model/conference_list.h"

namespace talvorn::testing {

// The old numbers of the list, in list order.
inline std::vector<int> ListOrder(const ConferenceList& list) {
  std::vector<int> order;
  for (const ConferenceEntry& entry : list) order.push_back(entry.OldNumber);
  return order;
}

// A list of `count` entries named "Conf <n>", as reading a well-formed file gives it.
inline ConferenceList MakeList(int count) {
  ConferenceList list;
  for (int i = 0; i < count; ++i) {
    ConferenceEntry entry;
    entry.Name = "Conf " + std::to_string(i);
    entry.MessagePath = "C:\\WC30\\MSGS\\";
    entry.OldNumber = static_cast<uint16_t>(i);
    list.push_back(entry);
  }
  return list;
}

}  // namespace talvorn::testing
