#include "conferences/editor.h"

namespace talvorn {

// Not built yet: leaves without changes.
bool EditConferences(RunState& state) {
  state.ChangesMade = false;
  return false;
}

}  // namespace talvorn
