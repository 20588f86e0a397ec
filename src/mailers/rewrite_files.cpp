#include "mailers/rewrite_files.h"

#include <sys/stat.h>

#include <optional>
#include <set>
#include <utility>

#include "driver/replace_file.h"
#include "driver/report_error.h"
#include "mailers/line_rules.h"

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
