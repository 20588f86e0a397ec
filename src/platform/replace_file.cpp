#include "platform/replace_file.h"

namespace talvorn {

bool ReplaceFileUnflushed(DosFiles& files, std::string_view source, std::string_view target) {
  // Checked first: a stale plan (a source already moved) must never cost the file that
  // holds the name. A read-only target counts as absent and stays; the rename below then
  // fails instead of replacing it, because renaming never replaces an existing name.
  if (!files.IsPresent(source)) return false;
  if (files.IsPresent(target)) files.EraseOrFail(target);
  files.Rename(source, target);
  return true;
}

void ReplaceFile(DosFiles& files, std::string_view source, std::string_view target) {
  if (ReplaceFileUnflushed(files, source, target)) files.SyncDirectoryOf(target);
}

}  // namespace talvorn
