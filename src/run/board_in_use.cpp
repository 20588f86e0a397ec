/*
 * Finds the processes that hold files in the board's directories and words the result for the
 * sysop. The directories come from a plan or from a list of DOS names; either way they become
 * paired DOS and host directories, which Look hands to HoldersOf. The holders come back as a
 * BoardUse grouped by process, which HolderLines and BoardInUseProblem turn into text. The helpers
 * that gather directories from the settings need no plan.
 */
#include "run/board_in_use.h"

#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "bbsfiles/bbs_layouts.h"
#include "bbsfiles/bbs_snapshot.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;

// A DOS name's directory as it spells it, the drive or separator included.
std::string DirectoryOf(std::string_view dos_name) { return std::string(SplitDosName(dos_name).directory); }

// Two lists kept in step: host_directories[k] is where dos_directories[k] lies. A holder's
// `directory` indexes both, so an entry must be added to both or to neither.
struct Looked {
  std::vector<std::string> dos_directories;
  std::vector<fs::path> host_directories;
};

std::string Processes(size_t count) { return std::to_string(count) + (count == 1 ? " process" : " processes"); }

// Empty when there is nothing to tell. A reason why the look itself failed comes before the count
// of unseen processes.
std::string Unseen(const FileHolders& found) {
  if (!found.unreadable.empty()) {
    return "Talvorn could not look for other programs that use the board (" + found.unreadable +
           "): a node that is up would not be seen.";
  }
  if (found.unseen == 0) return {};
  std::string users;
  // Six users a to f give "a, b, c, d, ...".
  for (size_t k = 0; k < found.unseen_users.size() && k < 4; ++k) users += (k == 0 ? "" : ", ") + found.unseen_users[k];
  if (found.unseen_users.size() > 4) users += ", ...";
  return "Talvorn could not look at " + Processes(found.unseen) + " of other users (" + users +
         "): a node that one of them runs would not be seen; run Talvorn as that user or as root to look at "
         "them too.";
}

BoardUse Look(const DosFiles& files, const Looked& looked) {
  const FileHolders found = files.HoldersOf(looked.host_directories);
  BoardUse use;
  use.unseen = Unseen(found);
  for (const FileHolder& holder : found.holders) {
    const fs::path host = looked.host_directories[holder.directory] / holder.name;
    // The program's own files (TALVORN.LOG beside it, watched by the sysop) are no node's.
    if (files.IsOwnFile(host.string())) continue;
    // Only the last entry is compared, so the grouping relies on a process's files coming one
    // after another: processes 7, 7, 9 make two entries.
    if (use.holders.empty() || use.holders.back().process != holder.process) {
      use.holders.push_back({holder.process, holder.command, {}});
    }
    // The directory is joined as it stands, so it must already end in its separator.
    use.holders.back().files.push_back(
        {looked.dos_directories[holder.directory] + UpperCaseCp437(holder.name), holder.open, holder.locked});
  }
  return use;
}

// Keeps the first spelling and the order of adding. Names that differ only in case count as one
// directory, and an empty name is passed over.
void AddDirectory(std::vector<std::string>& directories, std::set<std::string>& seen, const std::string& dos_dir) {
  if (!dos_dir.empty() && seen.insert(UpperCaseCp437(dos_dir)).second) directories.push_back(dos_dir);
}

std::string How(const BoardUse::HeldFile& file) {
  return file.open && file.locked ? "open and locked" : file.open ? "open" : "locked";
}

}  // namespace

BoardUse LookForBoardUse(const DosFiles& files, const Plan& plan) {
  Looked looked;
  const std::string& wildcat = plan.settings().WildCatDir;
  std::unordered_map<uint32_t, bool> seen;
  std::set<fs::path> hosts;
  for (const PlannedFile& file : plan.files) {
    if (file.host_directory == PlannedFile::kNoHost || file.use == FileUse::kDirectory) continue;
    // The directory number is checked first, so that a path is worked out once for a directory
    // however many planned files it has. The set of host paths then drops different numbers that
    // lead to the same place.
    if (!seen.emplace(file.host_directory, true).second) continue;
    const std::optional<fs::path> path = plan.HostPath(file);
    if (!path || !hosts.insert(path->parent_path()).second) continue;
    // A name without a directory lies in the Wildcat directory.
    const std::string dos_dir = DirectoryOf(file.name);
    looked.dos_directories.push_back(dos_dir.empty() ? wildcat : dos_dir);
    looked.host_directories.push_back(path->parent_path());
  }
  return Look(files, looked);
}

// A directory that does not resolve is left out of both lists, which keeps them in step. Repeats
// are not dropped here; KnownBoardDirectories and DirectoriesOf already drop them by name.
BoardUse LookForBoardUse(const DosFiles& files, const std::vector<std::string>& dos_directories) {
  Looked looked;
  for (const std::string& dos_dir : dos_directories) {
    const std::optional<fs::path> host = files.Resolve(dos_dir);
    if (!host) continue;
    looked.dos_directories.push_back(dos_dir);
    looked.host_directories.push_back(*host);
  }
  return Look(files, looked);
}

std::vector<std::string> KnownBoardDirectories(const Settings& settings, std::span<const uint8_t> makewild_record,
                                               const ConferenceList& conferences) {
  std::vector<std::string> directories;
  std::set<std::string> seen;
  AddDirectory(directories, seen, settings.WildCatDir);
  // The paths are taken only from a whole record; a shorter or empty one adds neither, and the
  // other directories are still given.
  if (makewild_record.size() >= makewild::kRecordSize) {
    AddDirectory(directories, seen, UserPath(makewild_record));
    AddDirectory(directories, seen, NodeInfoPath(makewild_record));
  }
  for (const ConferenceEntry& entry : conferences) AddDirectory(directories, seen, entry.MessagePath);
  if (settings.UseWildMail || settings.UseWildMail3) AddDirectory(directories, seen, settings.WildMailDir);
  if (settings.UseGoMail) AddDirectory(directories, seen, settings.GoMailDir);
  // These two settings name files, so only the directory part is added; a bare file name has none
  // and adds nothing.
  if (settings.UseAreasFile) AddDirectory(directories, seen, DirectoryOf(settings.AreasListFile));
  if (settings.UseTNetFile) AddDirectory(directories, seen, DirectoryOf(settings.TNetListFile));
  return directories;
}

// The conference list is passed empty, so message directories are not among the result. Without a
// MAKEWILD.DAT record the settings alone supply the directories.
std::vector<std::string> DirectoriesBeforeReading(DosFiles& files, const Settings& settings) {
  const std::optional<DosFiles::FileStart> makewild =
      files.ReadFileStart(settings.WildCatDir + "MAKEWILD.DAT", makewild::kRecordSize);
  return KnownBoardDirectories(settings, makewild ? std::span<const uint8_t>(makewild->bytes) : std::span<const uint8_t>(),
                               {});
}

std::vector<std::string> DirectoriesOf(std::span<const std::string> dos_names) {
  std::vector<std::string> directories;
  std::set<std::string> seen;
  for (const std::string& name : dos_names) AddDirectory(directories, seen, DirectoryOf(name));
  return directories;
}

std::vector<std::string> HolderLines(const BoardUse& use) {
  std::vector<std::string> lines;
  for (const BoardUse::Holder& holder : use.holders) {
    // Process number 0 stands for a holder that could not be named, so its command is not shown.
    std::string line = holder.process == 0
                           ? std::string("a process the system does not name")
                           : holder.command + " (process " + std::to_string(holder.process) + ")";
    if (holder.files.size() == 1) {
      const BoardUse::HeldFile& file = holder.files.front();
      line += file.open ? " holds " + file.dos_name + " " + How(file) : " holds a lock on " + file.dos_name;
    } else {
      constexpr size_t kNamed = 4;
      // The count is of all the files, though at most four are named: with six, four names are
      // followed by ", and 2 more".
      line += " holds " + std::to_string(holder.files.size()) + " of the board's files: ";
      for (size_t k = 0; k < holder.files.size() && k < kNamed; ++k) {
        line += (k == 0 ? "" : ", ") + holder.files[k].dos_name + " (" + How(holder.files[k]) + ")";
      }
      if (holder.files.size() > kNamed) line += ", and " + std::to_string(holder.files.size() - kNamed) + " more";
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// The message names the first holder and counts the others. With three holders it says "and 2 more
// processes", and the notes carry all three lines, the first included; a single holder leaves the
// notes empty.
RunProblem BoardInUseProblem(const BoardUse& use) {
  std::vector<std::string> lines = HolderLines(use);
  RunProblem problem;
  problem.message = "The board is in use: " + (lines.empty() ? std::string() : lines.front());
  if (lines.size() > 1) {
    const size_t more = lines.size() - 1;
    problem.message += ", and " + std::to_string(more) + (more == 1 ? " more process" : " more processes");
    // The lines can be given away here because the first was already copied into the message and
    // the count taken.
    problem.notes = std::move(lines);
  }
  problem.message += std::string("; ") + kTakeTheNodeDown + ".";
  return problem;
}

}  // namespace talvorn
