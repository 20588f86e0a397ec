#include "run/plan_check.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "run/disk_room.h"
#include "run/list_collisions.h"
#include "run/journal/aside_directories.h"
#include "platform/dos_path.h"
#include "platform/failure.h"
#include "platform/replace_file.h"
#include "platform/string_hash.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> HostDirectoryOf(const DosFiles& files, std::string_view dos_name) {
  std::optional<fs::path> path = files.Resolve(dos_name);
  if (!path || dos_name.empty()) return std::nullopt;
  fs::path directory = path->parent_path();
  if (!path->has_filename()) directory = directory.parent_path();
  if (directory.empty()) directory = ".";
  return directory;
}

class PlanChecker {
 public:
  PlanChecker(DosFiles& files, const DirectoryProbe& writable, std::string aside_directory, RunProblems& problems)
      : files_(files),
        writable_(writable),
        aside_directory_(std::move(aside_directory)),
        room_(files),
        problems_(problems) {}

  // Room taken by something other than a planned file. Once one file system is short,
  // every later name on it would be too: only the first is said.
  void CheckRoom(const fs::path& directory, uint64_t bytes, uint64_t entries, std::string_view reported) {
    if (short_of_room_ || room_.Take(directory, bytes, entries)) return;
    short_of_room_ = true;
    problems_.push_back({"Insufficient disk space for: " + std::string(reported), {room_.shortfall()}});
  }

  void Check(const PlannedFile& file) {
    if (!OnTheBoard(file)) return;
    switch (file.use) {
      case FileUse::kRead: {
        std::optional<TextReader> reader = files_.OpenText(file.name);
        if (!reader) return Fail(file);
        reader->Close();
        break;
      }
      case FileUse::kOpen: {
        std::optional<RecordFile> records = files_.OpenRecords(file.name, 1);
        if (!records) return Fail(file);
        const uint64_t size = records->SizeBytes();
        records->Close();
        // The step would fail reading it, after the steps before it changed the board:
        // that failure, and nothing after it.
        if (size < file.least_bytes) {
          const UnexpectedFailure failure =
              RuntimeFailure(kDiskReadError, FailureSite::kRead,
                             std::string(file.ReportedName()) + ": shorter than its " +
                                 std::to_string(file.least_bytes) + "-byte record");
          problems_.push_back({failure.what(), {}, failure});
          failed_ = true;
        }
        break;
      }
      case FileUse::kCreate:
        // Created only where nothing of the name exists, a link included: never truncated.
        if ((files_.EntryExists(file.name) && !TakenAsideFirst(file.name)) || !ParentWritable(file.name)) {
          return Fail(file);
        }
        CheckRoom(file);
        break;
      case FileUse::kAppend:
        if (files_.FileExists(file.name) ? !files_.IsPresent(file.name)
                                         : Exists(file.name) || !ParentWritable(file.name)) {
          return Fail(file);
        }
        CheckRoom(file);
        break;
      case FileUse::kRenameFrom:
        // A source that cannot be opened for writing counts as absent: it would be left
        // where it is without a word, under a name another file is about to take.
        if (files_.IsPresent(file.name) ? !ParentWritable(file.name) : Exists(file.name)) return Fail(file);
        break;
      case FileUse::kRenameTo:
        // A target that cannot be erased (a link leading nowhere among them) stops the
        // rename onto its name half-way.
        if ((!files_.IsPresent(file.name) && files_.EntryExists(file.name)) || !ParentWritable(file.name)) {
          return Fail(file);
        }
        break;
      case FileUse::kErase:
      case FileUse::kMoveAside: {
        if (files_.FileExists(file.name) ? files_.IsReadOnly(file.name) || !ParentWritable(file.name)
                                         : files_.DirectoryExists(file.name)) {
          return Fail(file);
        }
        // What goes aside goes into a directory of the run's own beside it.
        const std::string aside = AsideDirectoryOf(file.name, aside_directory_);
        if (files_.EntryExists(aside) && !files_.DirectoryExists(aside)) return Fail(file);
        break;
      }
      case FileUse::kDirectory: {
        if (file.name.empty()) break;  // names no directory, so no message files either
        // A directory that does not resolve would make every rename find nothing, and
        // the conferences would take over each other's messages.
        const std::optional<fs::path> path = files_.Resolve(file.name);
        if (!path || !files_.DirectoryExists(file.name) || !DirectoryWritable(*path)) return Fail(file);
        break;
      }
    }
  }

 private:
  // As the step that would meet it reports it.
  void Fail(const PlannedFile& file, std::vector<std::string> notes = {}) {
    problems_.push_back({"Error opening: " + std::string(file.ReportedName()), std::move(notes)});
  }

  // A file left over from an earlier run, which the run's first step takes aside.
  bool TakenAsideFirst(std::string_view name) const {
    return files_.FileExists(name) && leftovers_.contains(UpperCaseCp437(name));
  }

 public:
  void NoteLeftover(std::string_view name) { leftovers_.insert(UpperCaseCp437(name)); }
  // A file was found the run would fail to read: the check goes no further.
  bool failed() const { return failed_; }

 private:

  // Nothing a run touches lies outside the mapped drives, spelt there or reached through
  // a link: anyone who can write to the board must not be able to aim a run elsewhere.
  bool OnTheBoard(const PlannedFile& file) {
    if (file.name.empty()) return true;
    const Containment where = files_.CheckContainment(file.name);
    if (where.inside()) return true;
    const std::optional<fs::path> host = files_.Resolve(file.name);
    Fail(file, {"Not on the board: " + std::string(file.ReportedName()) + " -> " +
                (host ? host->string() : std::string("(nowhere)")) + ": " + std::string(where.Why())});
    return false;
  }

  bool Exists(std::string_view name) const { return files_.FileExists(name) || files_.DirectoryExists(name); }

  bool DirectoryWritable(const fs::path& directory) {
    const auto known = directories_.find(directory);
    if (known != directories_.end()) return known->second;
    const bool ok = files_.IsHostDirectory(directory) && writable_(directory);
    directories_.emplace(directory, ok);
    return ok;
  }

  // Names of one directory come in their thousands; each spelling of a directory is
  // resolved once.
  bool ParentWritable(std::string_view name) {
    const DosNameParts parts = SplitDosName(name);
    const bool plain_name = !parts.file.empty() && parts.file != "." && parts.file != "..";
    if (plain_name) {
      const auto known = parents_.find(parts.directory);
      if (known != parents_.end()) return known->second;
    }
    const std::optional<fs::path> directory = HostDirectoryOf(files_, name);
    const bool writable = directory && DirectoryWritable(*directory);
    if (plain_name) parents_.emplace(std::string(parts.directory), writable);
    return writable;
  }

  // Every created name takes an entry, and its bytes take whole blocks.
  void CheckRoom(const PlannedFile& file) {
    const uint64_t entries = file.use == FileUse::kCreate || !files_.FileExists(file.name) ? 1 : 0;
    if (file.bytes == 0 && entries == 0) return;
    const std::optional<fs::path> directory = HostDirectoryOf(files_, file.name);
    if (!directory) return;
    CheckRoom(*directory, file.bytes, entries, file.ReportedName());
  }

  DosFiles& files_;
  const DirectoryProbe& writable_;
  std::string aside_directory_;
  std::map<fs::path, bool> directories_;
  // By the spelling before the file name, looked up without copying it.
  std::unordered_map<std::string, bool, StringViewHash, std::equal_to<>> parents_;
  DiskRoom room_;
  bool short_of_room_ = false;
  bool failed_ = false;
  RunProblems& problems_;
  std::set<std::string> leftovers_;
};

// The run's aside directories are its own: made new by it. Whatever has one of their
// names already (a link planted there, a directory of another's) stops the run before
// any change, since files would go into it and an undo or a commit would take them out.
void CheckAsideDirectories(DosFiles& files, const Plan& plan, RunProblems& problems) {
  for (const std::string& aside : AsideDirectoriesOf(plan)) {
    if (!files.EntryExists(aside)) continue;
    const std::optional<fs::path> host = files.Resolve(aside);
    problems.push_back({"Not Talvorn's undo directory, in the way of this run: " + (host ? host->string() : aside) +
                            " (" +
                            (files.IsPlainDirectory(aside) ? "a directory no run of this board made"
                                                           : "not a plain directory") +
                            "); move it away and start again",
                        {}});
  }
}

// A host file system that tells case apart can hold two files that DOS takes for one
// name (confdesc.$$$ and CONFDESC.$$$): the run would take one aside and trip over the
// other, so which of them is the leftover is the sysop's to say.
void CheckLeftoverSpellings(DosFiles& files, const Plan& plan, RunProblems& problems) {
  std::map<std::string, std::vector<std::string>, std::less<>> listed;  // by DOS directory
  std::set<std::string> said;
  for (const PlannedFile* leftover : plan.Leftovers()) {
    if (!said.insert(UpperCaseCp437(leftover->name)).second) continue;
    const DosNameParts parts = SplitDosName(leftover->name);
    auto names = listed.find(parts.directory);
    if (names == listed.end()) {
      names = listed.emplace(std::string(parts.directory), files.ListNames(parts.directory)).first;
    }
    const std::string upper = UpperCaseCp437(parts.file);
    std::vector<std::string> spellings;
    for (const std::string& name : names->second) {
      if (UpperCaseCp437(name) == upper) spellings.push_back(name);
    }
    if (spellings.size() < 2) continue;
    const std::optional<fs::path> directory = files.Resolve(parts.directory);
    std::string named;
    for (const std::string& spelling : spellings) named += (named.empty() ? "" : ", ") + spelling;
    problems.push_back({std::string(leftover->name) + " is more than one file on the host (" + named + " in " +
                            (directory ? directory->string() : std::string(parts.directory)) +
                            "), one name to DOS; move away the ones the board does not need and start again",
                        {}});
  }
}

}  // namespace

RunProblems FindPlanProblems(DosFiles& files, const Plan& plan, const std::vector<std::string>& own_files,
                             const DirectoryProbe& writable, size_t limit) {
  RunProblems problems;
  // A list that names the wrong file is refused before its names are looked at.
  if (std::optional<RunProblem> collision = FindListCollision(files, plan, own_files)) {
    problems.push_back(std::move(*collision));
    return problems;
  }
  PlanChecker checker(files, writable, plan.aside_directory, problems);
  for (const PlannedFile* file : plan.Leftovers()) checker.NoteLeftover(file->name);
  CheckAsideDirectories(files, plan, problems);
  CheckLeftoverSpellings(files, plan, problems);
  // The files the check asks about, all at once. A rename's target is mostly free, and
  // where it is not, its file is another entry's source, or goes aside first.
  std::vector<std::string_view> names;
  for (const PlannedFile& file : plan.files) {
    if (file.use == FileUse::kRenameFrom || file.use == FileUse::kErase || file.use == FileUse::kMoveAside ||
        file.use == FileUse::kAppend) {
      names.push_back(file.name);
    }
  }
  files.LearnAttributes(names);
  for (const PlannedFile& file : plan.files) {
    if (problems.size() >= limit) break;
    checker.Check(file);
    // Only the failure is said: the run would end there, the failure box alone on screen.
    if (checker.failed()) return {std::move(problems.back())};
  }
  for (const Plan::ExtraRoom& extra : plan.extra_room) {
    if (problems.size() >= limit) break;
    const std::optional<fs::path> directory = files.Resolve(extra.dos_dir);
    if (directory) checker.CheckRoom(*directory, extra.bytes, extra.entries, extra.reported);
  }
  if (problems.size() > limit) problems.resize(limit);
  return problems;
}

}  // namespace talvorn
