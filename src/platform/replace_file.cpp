/*
 * Renames a file into place after moving a present holder of the name into a directory beside it.
 * ReplaceFile flushes the target's directory only when ReplaceFileUnflushed reports a rename. Even
 * the unflushed variant moves the old file with MoveAside, whose flushes come before the name is
 * reused.
 */
#include "platform/replace_file.h"

namespace talvorn {

std::string AsideLocation(std::string_view dos_name, std::string_view aside) {
  const DosNameParts parts = SplitDosName(dos_name);
  std::string location(parts.directory);
  // No separator is added here, so the directory part has to bring its own.
  location += aside;
  location += '\\';
  location += parts.file;
  return location;
}

std::string AsideDirectoryOf(std::string_view dos_name, std::string_view aside) {
  std::string directory(SplitDosName(dos_name).directory);
  directory += aside;
  return directory;
}

bool MoveAsideUnflushed(DosFiles& files, std::string_view dos_name, std::string_view aside) {
  if (!files.FileExists(dos_name)) return false;
  // Made before the rename, which needs the directory to exist.
  files.MakeDirectory(AsideDirectoryOf(dos_name, aside));
  files.Rename(dos_name, AsideLocation(dos_name, aside));
  return true;
}

bool MoveAside(DosFiles& files, std::string_view dos_name, std::string_view aside) {
  if (!MoveAsideUnflushed(files, dos_name, aside)) return false;
  // Both names on the disk before the name is taken again.
  files.SyncDirectoryOf(AsideLocation(dos_name, aside));
  files.SyncDirectoryOf(dos_name);
  return true;
}

bool ReplaceFileUnflushed(DosFiles& files, std::string_view source, std::string_view target,
                          std::string_view aside) {
  // Checked first: a stale plan must never cost the file that holds the name.
  if (!files.IsPresent(source)) return false;
  if (files.IsPresent(target)) MoveAside(files, target, aside);
  files.Rename(source, target);
  return true;
}

void ReplaceFile(DosFiles& files, std::string_view source, std::string_view target, std::string_view aside) {
  if (ReplaceFileUnflushed(files, source, target, aside)) files.SyncDirectoryOf(target);
}

}  // namespace talvorn
