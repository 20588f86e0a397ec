#include "platform/replace_file.h"

namespace talvorn {

bool ReplaceFileUnflushed(DosFiles& files, std::string_view source, std::string_view target) {
  // A read-only target counts as absent and stays; the rename below then fails instead
  // of replacing it, because renaming never replaces an existing name.
  if (files.IsPresent(target)) files.EraseOrFail(target);
  if (!files.IsPresent(source)) return false;
  files.Rename(source, target);
  return true;
}

void ReplaceFile(DosFiles& files, std::string_view source, std::string_view target) {
  if (ReplaceFileUnflushed(files, source, target)) files.SyncDirectoryOf(target);
}

}  // namespace talvorn
