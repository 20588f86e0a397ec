#include "mailers/rewrite_files.h"

#include <map>
#include <optional>
#include <set>
#include <utility>

#include "mailers/line_rules.h"
#include "platform/failure.h"
#include "platform/replace_file.h"

namespace talvorn {
namespace {

// List files are ours: a longer line is not a path.
constexpr size_t kListLineLimit = 255;

// How much a rewritten text file may outgrow its source: a renumbered field gains at
// most two characters, a NETMAIL line rewritten or commented out at most four, every
// line may gain a carriage return, and a TNet! block cut short by the end of the file
// gains its missing lines.
constexpr uint64_t kTextGrowthPerLine = 8;
constexpr uint64_t kTextGrowthPerFile = 16;

using FileIdentity = DosFiles::FileIdentity;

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
MaybeStop RefuseListedWorkNames(const DosFiles& files, const std::vector<std::string>& paths) {
  std::set<std::filesystem::path> listed_paths;
  std::set<FileIdentity> listed_files;
  for (const std::string& path : paths) {
    if (const auto host = HostPathOf(files, path)) listed_paths.insert(*host);
    if (const auto identity = files.IdentityOf(path)) listed_files.insert(*identity);
  }
  std::map<std::filesystem::path, std::string> backups;
  for (const std::string& path : paths) {
    const RewriteNames names = ListedFileNames(path, "BKZ");
    if (const auto backup = HostPathOf(files, names.backup)) {
      const auto [earlier, added] = backups.emplace(*backup, path);
      if (!added) {
        return StepStop{"Cannot update " + path + ": it shares the backup name " + names.backup + " with " +
                        earlier->second};
      }
    }
    for (const auto& [work_name, role] : {std::pair{names.temporary, "temporary"}, std::pair{names.backup, "backup"}}) {
      const auto host = HostPathOf(files, work_name);
      const auto identity = files.IdentityOf(work_name);
      if ((host && listed_paths.count(*host) != 0) || (identity && listed_files.count(*identity) != 0)) {
        return StepStop{"Cannot update " + path + ": its " + role + " name " + work_name + " is a listed file"};
      }
    }
  }
  return {};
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

FileList ReadListedNames(DosFiles& files, const std::string& list_name) {
  FileList list;
  std::optional<TextReader> reader = files.OpenText(list_name, list.open_error);
  if (!reader) return list;
  std::set<FileIdentity> seen;
  std::string line;
  while (reader->ReadLine(line, kListLineLimit)) {
    const std::string_view path = TrimLine(line);
    if (path.empty() || path[0] == ';') continue;
    const std::optional<FileIdentity> identity = files.IdentityOf(path);
    if (identity && !seen.insert(*identity).second) continue;
    list.names.emplace_back(path);
  }
  reader->Close();
  return list;
}

StopOr<std::vector<std::string>> ReadFileList(DosFiles& files, const std::string& list_name) {
  // Every file is identified before any is rewritten: a rewritten file is a new file.
  FileList list = ReadListedNames(files, list_name);
  if (list.open_error != 0) return ErrorOpening(list_name);
  if (MaybeStop stop = RefuseListedWorkNames(files, list.names)) return *stop;
  return std::move(list.names);
}

namespace {

// Room for a rewritten text file: its source's lines, each allowed to grow.
uint64_t TextRoom(DosFiles& files, const std::string& source) {
  std::optional<TextReader> reader = files.OpenText(source);
  if (!reader) return 0;
  uint64_t bytes = kTextGrowthPerFile;
  TextLine line;
  while (reader->ReadLine(line)) bytes += line.size() + kTextGrowthPerLine;
  reader->Close();
  return bytes;
}

}  // namespace

void ListTextRewrite(Plan& plan, DosFiles& files, const ProcessingStep& step, const RewriteNames& names) {
  plan.Add(step, FileUse::kRead, names.source, names.SourceReported());
  plan.Add(step, FileUse::kCreate, names.temporary, names.TemporaryReported(), TextRoom(files, names.source),
           names.SourceReported());
  plan.AddReplacement(step, names.source_to_replace, names.SourceReported(), names.backup, names.temporary_to_replace,
                      names.TemporaryReported());
}

MaybeStop ListListedFiles(Plan& plan, DosFiles& files, const ProcessingStep& step, const std::string& list_name,
                          const char* backup_extension, std::optional<std::vector<std::string>>& listed) {
  plan.Add(step, FileUse::kRead, list_name);
  if (!files.OpenText(list_name)) return {};
  StopOr<std::vector<std::string>> read = ReadFileList(files, list_name);
  if (read.stopped()) return read.stop();
  listed = std::move(*read);
  for (const std::string& path : *listed) {
    const size_t first = plan.files.size();
    ListTextRewrite(plan, files, step, ListedFileNames(path, backup_extension));
    for (size_t i = first; i < plan.files.size(); ++i) plan.files[i].listed = true;
  }
  return {};
}

StopOr<std::span<const std::string>> ListedFiles(const std::optional<std::vector<std::string>>& listed,
                                                 const std::string& list_name) {
  if (!listed) return ErrorOpening(list_name);
  return std::span<const std::string>(*listed);
}

StopOr<std::pair<TextReader, TextWriter>> StartRewrite(DosFiles& files, const RewriteNames& names) {
  std::optional<TextReader> source = files.OpenText(names.source);
  if (!source) return ErrorOpening(names.SourceReported());
  std::optional<TextWriter> temporary = files.CreateText(names.temporary);
  if (!temporary) return ErrorOpening(names.TemporaryReported());
  return std::pair{std::move(*source), std::move(*temporary)};
}

void FinishRewrite(DosFiles& files, TextReader& source, TextWriter& temporary, const RewriteNames& names,
                   std::string_view aside) {
  source.Close();
  temporary.Sync();
  temporary.Close();
  ReplaceFile(files, names.source_to_replace, names.backup, aside);
  ReplaceFile(files, names.temporary_to_replace, names.source_to_replace, aside);
}

}  // namespace talvorn
