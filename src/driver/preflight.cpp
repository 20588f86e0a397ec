#include "driver/preflight.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>

#include "bbsfiles/bbs_snapshot.h"
#include "bbsfiles/message_files.h"
#include "conferences/confdesc_layout.h"
#include "model/numbering.h"
#include "driver/report_error.h"
#include "mailers/gomail_layout.h"
#include "mailers/rewrite_files.h"
#include "platform/failure.h"
#include "platform/string_hash.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;

constexpr const char* kConfDescStep = "RewriteConfDesc";
constexpr const char* kMakewildStep = "UpdateMakewild";
constexpr const char* kNodeInfoStep = "UpdateNodeInfo";
constexpr const char* kSecLevelStep = "UpdateSecLevels";
constexpr const char* kAllUsersStep = "UpdateAllUsers";
constexpr const char* kMessageBaseStep = "UpdateMessageBase";
constexpr const char* kTomCatStep = "UpdateTomCatFile";
constexpr const char* kMailerStep = "UpdateMailerFiles";
constexpr const char* kTNetStep = "UpdateTNetFiles";
constexpr const char* kLogStep = "WriteActionLog";

// How much a rewritten text file may outgrow its source: a renumbered field gains at
// most two characters, a NETMAIL line rewritten or commented out at most four, every
// line may gain a carriage return, and a TNet! block cut short by the end of the file
// gains its missing lines.
constexpr uint64_t kTextGrowthPerLine = 8;
constexpr uint64_t kTextGrowthPerFile = 16;
// A report line of the action log is shorter than this.
constexpr uint64_t kLogLineBytes = 80;

// The names of one text file's rewrite, with the spellings its reports use.
struct TextRewrite {
  std::string source;  // opened, and named in reports
  std::string temporary;
  std::string backup;
  std::string source_to_replace;
  std::string temporary_to_replace;
};

TextRewrite FromRewriteNames(const RewriteNames& names) {
  return {names.source, names.temporary, names.backup, names.source_to_replace, names.temporary_to_replace};
}


std::optional<struct stat> HostStat(const DosFiles& files, std::string_view dos_name) {
  const std::optional<fs::path> path = files.Resolve(dos_name);
  struct stat info;
  if (!path || dos_name.empty() || ::stat(path->c_str(), &info) != 0) return std::nullopt;
  return info;
}

uint64_t RegularFileSize(const DosFiles& files, std::string_view dos_name) {
  const std::optional<struct stat> info = HostStat(files, dos_name);
  return info && S_ISREG(info->st_mode) ? static_cast<uint64_t>(info->st_size) : 0;
}

std::optional<fs::path> HostDirectoryOf(const DosFiles& files, std::string_view dos_name) {
  std::optional<fs::path> path = files.Resolve(dos_name);
  if (!path || dos_name.empty()) return std::nullopt;
  fs::path directory = path->parent_path();
  if (!path->has_filename()) directory = directory.parent_path();
  if (directory.empty()) directory = ".";
  return directory;
}

class PlanBuilder {
 public:
  explicit PlanBuilder(RunState& state) : state_(state), files_(state.files), numbering_(state.conferences) {}

  RunPlan Build() {
    // A moved conference plans ten names in each of the message base's two passes.
    plan_.reserve(64 + 20 * state_.conferences.size());
    PlanConfDesc();
    AddOpen(kMakewildStep, state_.settings.WildCatDir + "makewild.dat", state_.settings.WildCatDir + "MAKEWILD.DAT",
            makewild::kRecordSize);
    AddOpen(kNodeInfoStep, NodeInfoPath(state_) + "NODEINFO.DAT", {}, nodeinfo::kRecordSize);
    Add(kSecLevelStep, FileUse::kOpen, state_.settings.WildCatDir + "SECLEVEL.DAT");
    PlanAllUsers();
    PlanMessageBase();
    PlanTomCat();
    PlanMailers();
    PlanTNet();
    if (state_.settings.LogActions) PlanLog();
    return std::move(plan_);
  }

 private:
  void Add(const char* step, FileUse use, std::string name, std::string reported = {}, uint64_t bytes = 0,
           std::string temporary_for = {}) {
    if (reported == name) reported.clear();
    plan_.push_back({step, use, std::move(name), std::move(reported), bytes, 0, std::move(temporary_for)});
  }
  // A data file whose step reads its first `least_bytes` whatever else it holds.
  void AddOpen(const char* step, const std::string& name, const std::string& reported, uint64_t least_bytes) {
    Add(step, FileUse::kOpen, name, reported);
    plan_.back().least_bytes = least_bytes;
  }

  // ReplaceFile(source, backup), then ReplaceFile(temporary, source).
  void PlanReplacement(const char* step, const std::string& source, const std::string& source_reported,
                       const std::string& backup, const std::string& temporary,
                       const std::string& temporary_reported) {
    Add(step, FileUse::kRenameFrom, source, source_reported);
    Add(step, FileUse::kRenameTo, backup);
    Add(step, FileUse::kRenameFrom, temporary, temporary_reported);
    Add(step, FileUse::kRenameTo, source, source_reported);
  }

  void PlanConfDesc() {
    const std::string& dir = state_.settings.WildCatDir;
    const std::string dat = dir + "CONFDESC.DAT";
    const std::string temporary = dir + "CONFDESC.$$$";
    Add(kConfDescStep, FileUse::kOpen, dat);
    Add(kConfDescStep, FileUse::kCreate, temporary, temporary, numbering_.steps().size() * confdesc::kRecordSize,
        dat);
    PlanReplacement(kConfDescStep, dat, dat, dir + "CONFDESC.BKZ", temporary, temporary);
  }

  void PlanAllUsers() {
    const std::string user_path = UserPath(state_);
    const std::string dat = user_path + "ALLUSERS.DAT";
    const std::string temporary = user_path + "ALLUSERS.$$$";
    // The header record holds the record length.
    AddOpen(kAllUsersStep, dat, {}, allusers::RecordLength(state_.OldConferenceCount));
    // Records change length whenever the count changes, so the file is rebuilt then.
    const bool any_deleted = std::any_of(state_.conferences.begin(), state_.conferences.end(),
                                         [](const ConferenceEntry& entry) { return entry.Deleted; });
    if (!any_deleted && numbering_.new_count() == state_.OldConferenceCount) return;
    uint64_t records = 0;
    if (std::optional<RecordFile> users = files_.OpenRecords(dat, allusers::RecordLength(state_.OldConferenceCount))) {
      records = users->RecordCount();
      users->Close();
    }
    Add(kAllUsersStep, FileUse::kCreate, temporary, temporary,
        records * allusers::RecordLength(numbering_.new_count()), dat);
    PlanReplacement(kAllUsersStep, dat, dat, user_path + "ALLUSERS.BKZ", temporary, temporary);
  }

  void PlanMessageDirectory(const ConferenceEntry& entry) {
    if (message_dirs_.insert(entry.MessagePath).second) {
      Add(kMessageBaseStep, FileUse::kDirectory, entry.MessagePath);
    }
  }

  void PlanErasedMessages(const ConferenceEntry& entry) {
    PlanMessageDirectory(entry);
    for (std::string& name : ErasedMessageFiles(entry.MessagePath, entry.OldNumber)) {
      Add(kMessageBaseStep, FileUse::kErase, std::move(name));
    }
  }

  void PlanMessageBase() {
    auto step = numbering_.steps().begin();
    for (const ConferenceEntry& entry : state_.conferences) {
      if (entry.Deleted) {
        PlanErasedMessages(entry);
        continue;
      }
      const uint16_t new_number = (step++)->new_number;
      if (entry.Cleared) {
        PlanErasedMessages(entry);
      } else if (new_number != entry.OldNumber) {
        PlanMessageDirectory(entry);
        for (MovedMessageFile& names : MovedMessageFiles(entry.MessagePath, entry.OldNumber, new_number)) {
          Add(kMessageBaseStep, FileUse::kRenameFrom, std::move(names.old_name));
          Add(kMessageBaseStep, FileUse::kRenameTo, std::move(names.temporary), {}, 0, std::move(names.final_name));
        }
      }
    }
    for (const Renumbering::Step& moved : numbering_.steps()) {
      if (moved.entry->Cleared || moved.new_number == moved.entry->OldNumber) continue;
      for (MovedMessageFile& names :
           MovedMessageFiles(moved.entry->MessagePath, moved.entry->OldNumber, moved.new_number)) {
        Add(kMessageBaseStep, FileUse::kRenameFrom, std::move(names.temporary));
        Add(kMessageBaseStep, FileUse::kRenameTo, std::move(names.final_name));
      }
    }
  }

  // Room for a rewritten text file: its source's lines, each allowed to grow.
  uint64_t TextRoom(const std::string& source) {
    std::optional<TextReader> reader = files_.OpenText(source);
    if (!reader) return 0;
    uint64_t bytes = kTextGrowthPerFile;
    TextLine line;
    while (reader->ReadLine(line)) bytes += line.size() + kTextGrowthPerLine;
    reader->Close();
    return bytes;
  }

  void PlanTextRewrite(const char* step, const TextRewrite& names) {
    Add(step, FileUse::kRead, names.source);
    Add(step, FileUse::kCreate, names.temporary, names.temporary, TextRoom(names.source), names.source);
    PlanReplacement(step, names.source_to_replace, names.source, names.backup, names.temporary_to_replace,
                    names.temporary);
  }

  // A list file that will not open is planned as read, for the check to report; its
  // files are then unknown.
  void PlanListedFiles(const char* step, const std::string& list_name, const char* backup_extension) {
    Add(step, FileUse::kRead, list_name);
    if (!files_.OpenText(list_name)) return;
    for (const std::string& path : ReadFileList(state_, list_name)) {
      PlanTextRewrite(step, FromRewriteNames(ListedFileNames(path, backup_extension)));
    }
  }

  void PlanTomCat() {
    const std::string& dir = state_.settings.WildCatDir;
    // TomCat! is there when its file is.
    if (!files_.FileExists(dir + "tomcat.cfg")) return;
    PlanTextRewrite(kTomCatStep, {dir + "TOMCAT.CFG", dir + "TOMCAT.$$$", dir + "tomcat.bkz", dir + "tomcat.cfg",
                                  dir + "tomcat.$$$"});
  }

  void PlanMailers() {
    const Settings& settings = state_.settings;
    if (settings.UpdateAreasBbs) {
      const std::string& dir =
          settings.UseWildMail || settings.UseWildMail3 ? settings.WildMailDir : settings.GoMailDir;
      PlanTextRewrite(kMailerStep, {dir + "AREAS.BBS", dir + "AREAS.$$$", dir + "areas.bkz", dir + "areas.bbs",
                                    dir + "areas.$$$"});
    }
    if (settings.UseAreasFile) PlanListedFiles(kMailerStep, settings.AreasListFile, "BKZ");
    if (settings.UseWildMail) {
      const std::string& dir = settings.WildMailDir;
      Add(kMailerStep, FileUse::kRead, dir + "wm.cfg", dir + "WM.CFG");
      Add(kMailerStep, FileUse::kCreate, dir + "wm.$$$", dir + "WM.$$$", TextRoom(dir + "wm.cfg"), dir + "WM.CFG");
      PlanReplacement(kMailerStep, dir + "wm.cfg", dir + "WM.CFG", dir + "wm.bkz", dir + "wm.$$$", dir + "WM.$$$");
    }
    if (settings.UseGoMail) {
      const std::string& dir = settings.GoMailDir;
      const std::string source = dir + "gomail.dat";
      AddOpen(kMailerStep, source, dir + "GOMAIL.DAT", gomail::kRecordSize);
      // Records after the first, and any stray remainder, are carried as well.
      const uint64_t bytes = std::max<uint64_t>(gomail::kRecordSize, RegularFileSize(files_, source));
      Add(kMailerStep, FileUse::kCreate, dir + "gomail.$$$", dir + "GOMAIL.$$$", bytes, dir + "GOMAIL.DAT");
      PlanReplacement(kMailerStep, source, dir + "GOMAIL.DAT", dir + "gomail.bkz", dir + "gomail.$$$",
                      dir + "GOMAIL.$$$");
    }
  }

  void PlanTNet() {
    const Settings& settings = state_.settings;
    if (settings.UseTNet) {
      const std::string& dir = settings.WildCatDir;
      PlanTextRewrite(kTNetStep, {dir + "TNET.CFG", dir + "TNET.$$$", dir + "tnet.bkz", dir + "tnet.cfg",
                                  dir + "tnet.$$$"});
    }
    if (settings.UseTNetFile) PlanListedFiles(kTNetStep, settings.TNetListFile, "bkz");
  }

  void PlanLog() {
    const std::string log_name = (state_.program_path.parent_path() / "TALVORN.LOG").string();
    // The header and block titles, and at most two lines a conference.
    const uint64_t lines = 16 + 2 * state_.conferences.size();
    Add(kLogStep, FileUse::kAppend, log_name, log_name, lines * kLogLineBytes);
  }

  RunState& state_;
  DosFiles& files_;
  const Renumbering numbering_;
  std::set<std::string> message_dirs_;
  RunPlan plan_;
};

class PlanChecker {
 public:
  PlanChecker(RunState& state, const DirectoryProbe& writable)
      : state_(state), files_(state.files), writable_(writable) {}

  void Check(const PlannedFile& file) {
    switch (file.use) {
      case FileUse::kRead: {
        std::optional<TextReader> reader = files_.OpenText(file.name);
        if (!reader) Fail(file);
        reader->Close();
        break;
      }
      case FileUse::kOpen: {
        std::optional<RecordFile> records = files_.OpenRecords(file.name, 1);
        if (!records) Fail(file);
        const uint64_t size = records->SizeBytes();
        records->Close();
        // The step would fail reading it, after the steps before it changed the board.
        if (size < file.least_bytes) {
          ThrowRuntimeFailure(kDiskReadError, FailureSite::kRead,
                              file.ReportedName() + ": shorter than its " + std::to_string(file.least_bytes) +
                                  "-byte record");
        }
        break;
      }
      case FileUse::kCreate:
        // Created only where nothing of the name exists, a link included: never truncated.
        if (files_.EntryExists(file.name)) Fail(file);
        if (!ParentWritable(file.name)) Fail(file);
        CheckRoom(file);
        break;
      case FileUse::kAppend:
        if (files_.FileExists(file.name)) {
          if (!files_.IsPresent(file.name)) Fail(file);
        } else if (Exists(file.name) || !ParentWritable(file.name)) {
          Fail(file);
        }
        CheckRoom(file);
        break;
      case FileUse::kRenameFrom:
        // A source that cannot be opened for writing counts as absent: it would be left
        // where it is without a word, under a name another file is about to take.
        if (files_.IsPresent(file.name) ? !ParentWritable(file.name) : Exists(file.name)) Fail(file);
        break;
      case FileUse::kRenameTo:
        // A target that cannot be erased (a link leading nowhere among them) stops the
        // rename onto its name half-way.
        if (!files_.IsPresent(file.name) && files_.EntryExists(file.name)) Fail(file);
        if (!ParentWritable(file.name)) Fail(file);
        break;
      case FileUse::kErase:
        if (files_.FileExists(file.name) ? files_.IsReadOnly(file.name) || !ParentWritable(file.name)
                                         : files_.DirectoryExists(file.name)) {
          Fail(file);
        }
        break;
      case FileUse::kDirectory: {
        if (file.name.empty()) break;  // names no directory, so no message files either
        // A directory that does not resolve would make every rename find nothing, and
        // the conferences would take over each other's messages.
        const std::optional<fs::path> path = files_.Resolve(file.name);
        if (!path || !files_.DirectoryExists(file.name) || !DirectoryWritable(*path)) Fail(file);
        break;
      }
    }
  }

 private:
  [[noreturn]] void Fail(const PlannedFile& file) { ReportOpenError(state_, file.ReportedName()); }

  bool Exists(const std::string& name) const { return files_.FileExists(name) || files_.DirectoryExists(name); }

  bool DirectoryWritable(const fs::path& directory) {
    const auto known = directories_.find(directory);
    if (known != directories_.end()) return known->second;
    struct stat info;
    const bool ok = ::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && writable_(directory);
    directories_.emplace(directory, ok);
    return ok;
  }

  // Names of one directory come in their thousands; each spelling of a directory is
  // resolved once.
  bool ParentWritable(const std::string& name) {
    const size_t split = name.find_last_of("\\/:") + 1;
    const std::string_view last = std::string_view(name).substr(split);
    const bool plain_name = !last.empty() && last != "." && last != "..";
    if (plain_name) {
      const auto known = parents_.find(std::string_view(name).substr(0, split));
      if (known != parents_.end()) return known->second;
    }
    const std::optional<fs::path> directory = HostDirectoryOf(files_, name);
    const bool writable = directory && DirectoryWritable(*directory);
    if (plain_name) parents_.emplace(name.substr(0, split), writable);
    return writable;
  }

  // Files bound for one file system share its free space, whichever drive names it.
  void CheckRoom(const PlannedFile& file) {
    if (file.bytes == 0) return;
    const std::optional<fs::path> directory = HostDirectoryOf(files_, file.name);
    struct stat info;
    if (!directory || ::stat(directory->c_str(), &info) != 0) return;
    // A name without a drive letter gives no figure; its directory has been checked.
    const int64_t free_bytes = files_.FreeSpace(file.name);
    if (free_bytes < 0) return;
    Room& room = room_.try_emplace(info.st_dev, Room{static_cast<uint64_t>(free_bytes), 0}).first->second;
    // Creating a file over a leftover of the same name frees the leftover's room first.
    const uint64_t leftover = file.use == FileUse::kCreate ? RegularFileSize(files_, file.name) : 0;
    room.needed += file.bytes > leftover ? file.bytes - leftover : 0;
    if (room.needed > room.free) {
      ReportError(state_, "Insufficient disk space for: " + file.ReportedName(), true);
      throw ProgramExit{0};  // not reached: a fatal report ends the program
    }
  }

  struct Room {
    uint64_t free;
    uint64_t needed;
  };

  RunState& state_;
  DosFiles& files_;
  const DirectoryProbe& writable_;
  std::map<fs::path, bool> directories_;
  // By the spelling before the file name, looked up without copying it.
  std::unordered_map<std::string, bool, StringViewHash, std::equal_to<>> parents_;
  std::map<dev_t, Room> room_;
};

}  // namespace

RunPlan PlanProcessing(RunState& state) { return PlanBuilder(state).Build(); }

bool HostDirectoryWritable(const fs::path& directory) {
  // Root is told yes unless the file system itself is read-only; that is what root's
  // renames will meet.
  return ::access(directory.c_str(), W_OK | X_OK) == 0;
}

void CheckPlan(RunState& state, const RunPlan& plan, const DirectoryProbe& writable) {
  PlanChecker checker(state, writable);
  for (const PlannedFile& file : plan) checker.Check(file);
}

void PreflightCheck(RunState& state) { CheckPlan(state, PlanProcessing(state)); }

void ReportFilesLeftUnderTemporaryNames(RunState& state) {
  try {
    std::set<fs::path> reported;
    for (const PlannedFile& file : PlanProcessing(state)) {
      if (file.temporary_for.empty() || !state.files.FileExists(file.name)) continue;
      // A new version cut short beside the intact file is only a leftover.
      if (file.use == FileUse::kCreate && state.files.FileExists(file.temporary_for)) continue;
      const std::optional<fs::path> path = state.files.Resolve(file.name);
      if (!path || !reported.insert(*path).second) continue;
      ReportError(state, "Left under a temporary name: " + file.ReportedName() + " (for " + file.temporary_for + ")",
                  false);
    }
  } catch (...) {
    // The failure being reported is the one that counts; this is a courtesy on top.
  }
}

}  // namespace talvorn
