/*
 * Asks the run's own check whether the list may open, and turns a refusal into text on `err` and
 * an exit code that sets a busy board apart.
 */
#include "app/list/before_screen.h"

#include "app/exit_codes.h"
#include "run/session.h"

namespace talvorn {

std::optional<int> RefusedBeforeTheScreen(const OwnFiles& own, DosFiles& files, std::ostream& err) {
  const std::optional<EarlyRefusal> refused = RefusedBeforeOpening(own, files);
  if (!refused) return std::nullopt;
  if (refused->cause != StopCause::kBoardInUse) {
    err << refused->message << "\n";
    return kExitConfiguration;
  }
  err << "talvorn: " << refused->message << "; nothing was changed.\n";
  return kExitBoardInUse;
}

}  // namespace talvorn
