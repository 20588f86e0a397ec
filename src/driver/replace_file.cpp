#include "driver/replace_file.h"

namespace talvorn {

bool ReplaceFileUnflushed(RunState& state, std::string_view source, std::string_view target) {
  DosFiles& files = state.files;
  // A read-only target counts as absent and stays; the rename below then fails instead
  // of replacing it, because renaming never replaces an existing name.
  if (files.IsPresent(target)) files.EraseOrFail(target);
  if (!files.IsPresent(source)) return false;
  files.Rename(source, target);
  return true;
}

void ReplaceFile(RunState& state, std::string_view source, std::string_view target) {
  if (ReplaceFileUnflushed(state, source, target)) state.files.SyncDirectoryOf(target);
}

}  // namespace talvorn
