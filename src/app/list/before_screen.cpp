#include "app/list/before_screen.h"

#include <cerrno>

#include "app/exit_codes.h"
#include "model/settings.h"
#include "run/board_lock.h"
#include "run/configuration.h"

namespace talvorn {

std::optional<int> RefusedBeforeTheScreen(const OwnFiles& own, DosFiles& files, std::ostream& err) {
  std::optional<TextReader> reader = files.FileExists(own.configuration) ? files.OpenText(own.configuration)
                                                                          : std::nullopt;
  if (!reader) {
    err << MissingConfigurationMessage(files, own, errno) << "\n";
    return kExitConfiguration;
  }
  Settings settings;
  ReadConfigurationLines(*reader, settings, files.drives());
  reader->Close();
  // The checks of the configuration itself are the list's windows.
  if (!settings.WildCatGiven || !files.DirectoryExists(settings.WildCatDir)) return std::nullopt;
  const BoardLock lock = LockBoard(files, settings.WildCatDir, true);
  if (lock.refused && lock.in_use) {
    err << "talvorn: " << lock.refused->message << "; nothing was changed.\n";
    return kExitBoardInUse;
  }
  return std::nullopt;
}

}  // namespace talvorn
