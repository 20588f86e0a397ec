#include "mailers/rewrite_files.h"

#include <sys/stat.h>

#include <map>
#include <optional>
#include <set>
#include <utility>

#include "driver/replace_file.h"
#include "driver/report_error.h"
#include "mailers/line_rules.h"
#include "platform/failure.h"

namespace talvorn {
namespace {

// List files are ours: a longer line is not a path.
constexpr size_t kListLineLimit = 255;

using FileIdentity = std::pair<dev_t, ino_t>;

std::optional<FileIdentity> IdentityOf(const DosFiles& files, std::string_view dos_name) {
  const std::optional<std::filesystem::path> path = files.Resolve(dos_name);
  struct stat info;
  if (!path || ::stat(path->c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

std::optional<std::filesystem::path> HostPathOf(const DosFiles& files, std::string_view dos_name) {
  std::optional<std::filesystem::path> path = files.Resolve(dos_name);
  if (path) *path = path->lexically_normal();
  return path;
}

// A listed file that is also a listed file's temporary or backup name (its own, when its
// extension is "$$$" or "BKZ") would be emptied when that temporary file is created, or
// erased when that backup is made; two listed files sharing one backup name (they differ
// only in extension) would leave the first one's original nowhere. The run stops before
// any file is rewritten.
void RefuseListedWorkNames(RunState& state, const std::vector<std::string>& paths) {
  std::set<std::filesystem::path> listed_paths;
  std::set<FileIdentity> listed_files;
  for (const std::string& path : paths) {
    if (const auto host = HostPathOf(state.files, path)) listed_paths.insert(*host);
    if (const auto identity = IdentityOf(state.files, path)) listed_files.insert(*identity);
  }
  std::map<std::filesystem::path, std::string> backups;
  for (const std::string& path : paths) {
    const RewriteNames names = ListedFileNames(path, "BKZ");
    if (const auto backup = HostPathOf(state.files, names.backup)) {
      const auto [earlier, added] = backups.emplace(*backup, path);
      if (!added) {
        ReportError(state, "Cannot update " + path + ": it shares the backup name " + names.backup + " with " +
                               earlier->second, true);
        throw ProgramExit{0};  // not reached: a fatal report ends the program
      }
    }
    for (const auto& [work_name, role] : {std::pair{names.temporary, "temporary"}, std::pair{names.backup, "backup"}}) {
      const auto host = HostPathOf(state.files, work_name);
      const auto identity = IdentityOf(state.files, work_name);
      if ((host && listed_paths.count(*host) != 0) || (identity && listed_files.count(*identity) != 0)) {
        ReportError(state, "Cannot update " + path + ": its " + role + " name " + work_name + " is a listed file",
                    true);
        throw ProgramExit{0};  // not reached: a fatal report ends the program
      }
    }
  }
}

}  // namespace

RewriteNames ListedFileNames(std::string_view path, std::string_view backup_extension) {
  RewriteNames names;
  names.source = path;
  names.temporary = ReplaceExtension(path, "$$$");
  names.backup = ReplaceExtension(path, backup_extension);
  names.source_to_replace = names.source;
  names.temporary_to_replace = names.temporary;
  names.status_text = ListedFileStatusText(path);
  return names;
}

std::vector<std::string> ReadFileList(RunState& state, const std::string& list_name) {
  std::optional<TextReader> list = state.files.OpenText(list_name);
  if (!list) ReportOpenError(state, list_name);
  // Every file is identified before any is rewritten: a rewritten file is a new file.
  std::vector<std::string> paths;
  std::set<FileIdentity> seen;
  std::string line;
  while (list->ReadLine(line, kListLineLimit)) {
    const std::string_view path = TrimLine(line);
    if (path.empty() || path[0] == ';') continue;
    // A name that cannot be found is kept: its rewrite reports it.
    const std::optional<FileIdentity> identity = IdentityOf(state.files, path);
    if (identity && !seen.insert(*identity).second) continue;
    paths.emplace_back(path);
  }
  list->Close();
  RefuseListedWorkNames(state, paths);
  return paths;
}

void FinishRewrite(RunState& state, TextReader& source, TextWriter& temporary, const RewriteNames& names) {
  source.Close();
  temporary.Sync();
  temporary.Close();
  ReplaceFile(state, names.source_to_replace, names.backup);
  ReplaceFile(state, names.temporary_to_replace, names.source_to_replace);
}

}  // namespace talvorn
