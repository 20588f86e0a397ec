#include "driver/replace_file.h"

namespace talvorn {

void ReplaceFile(RunState& state, std::string_view source, std::string_view target) {
  DosFiles& files = state.files;
  // A read-only target counts as absent and stays; the rename below then fails instead
  // of replacing it, because renaming never replaces an existing name.
  if (files.IsPresent(target)) files.EraseOrFail(target);
  if (!files.IsPresent(source)) return;
  files.Rename(source, target);
  files.SyncDirectoryOf(target);
}

}  // namespace talvorn
