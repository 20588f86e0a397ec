#pragma once
// The edits every benchmark run makes, and a key source that makes them the way a user
// would: it finds the highlight on the screen, moves towards the item of the next edit,
// presses the edit's key, and presses F10 after the last one. The keys it chose can be
// replayed in a terminal to make the same edits there.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/conference_list.h"
#include "screen/keys.h"
#include "screen/video_buffer.h"

namespace talvorn::bench {

struct EditAction {
  int item = 1;     // pick-list item (from 1) the key is pressed on
  KeyWord key = 0;  // Space, Alt-D, Alt-C or Alt-I
};

struct EditPlan {
  std::vector<EditAction> actions;  // in order; F10 follows the last
  std::vector<uint16_t> deleted;    // old numbers
  std::vector<uint16_t> cleared;
  std::vector<uint16_t> moved;      // in tag order
  uint16_t insert_before = 0;       // old number of the conference the moved ones precede
};

// Spread over a list of `count` conferences (at least 100): 10 deletions (when
// `deletions`), 5 clearings, and 20 conferences from the back half moved near the front.
EditPlan MakeEditPlan(int count, bool deletions);

// Empty when `list` is what the plan makes of the list as read; otherwise what differs.
std::string CheckEdits(const EditPlan& plan, const ConferenceList& list);

// The item under the conference list's highlight (from 1), read from the screen.
std::optional<int> HighlightedItem(const VideoBuffer& buffer);

class PlanKeys {
 public:
  PlanKeys(EditPlan plan, int item_count);

  // The key for the screen shown. Throws std::runtime_error when the list is not on the
  // screen while an edit is still to be made, or when the edits take far more keys
  // than they should.
  KeyWord Next(const VideoBuffer& buffer);
  // Key waits answered after F10 (the completion window, and any error window).
  int waits_after_process() const { return waits_after_process_; }

 private:
  EditPlan plan_;
  int item_count_;
  size_t next_action_ = 0;
  bool process_sent_ = false;
  int waits_after_process_ = 0;
  long keys_ = 0;
};

// tmux key names for keys, in order ("Right", "Space", "M-d", "F10", ...).
std::vector<std::string> TmuxKeyNames(const std::vector<KeyWord>& keys);

}  // namespace talvorn::bench
