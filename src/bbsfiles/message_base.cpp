#include "bbsfiles/message_base.h"

namespace talvorn {

// Not built yet.
void UpdateMessageBase(RunState& state) { (void)state; }

}  // namespace talvorn
