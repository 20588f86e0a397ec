#pragma once
// A processing run as one read-only plan, computed once after the editor: the
// renumbering, the counts, the decisions that several steps share, and every name each
// step will read, create, rename or erase. The preflight checks it, the steps take their
// names from it, and whatever lists or records a run reads it; none of them can disagree.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/conference_list.h"
#include "model/numbering.h"
#include "model/own_file_names.h"
#include "model/settings.h"
#include "platform/system.h"

namespace talvorn {

class ProcessingStep;

// How a step uses a name.
enum class FileUse : uint8_t {
  kRead,        // opened for reading as text
  kOpen,        // opened as a data file (read and write): read, or rewritten in place
  kCreate,      // created, an existing file of that name truncated
  kAppend,      // appended to, or created when missing
  kRenameFrom,  // given another name when present (a replacement's source)
  kRenameTo,    // erased when present, then given to another file (a replacement's target)
  kErase,       // erased when present: moved aside, where the run keeps what it replaces
  kMoveAside,   // moved aside when present, so that its name can be given to another file
  kDirectory,   // a directory whose files are renamed or erased
};

std::string_view FileUseName(FileUse use);

// Tens of thousands of these on a large board, each in fresh memory: kept small, and
// their texts kept by the plan (which outlives them), packed, and shared between the
// entries that name one file.
struct PlannedFile {
  // The step that uses the name; none for a file found on the board under a name the
  // run takes (a leftover, which the run takes aside first).
  const ProcessingStep* step = nullptr;
  FileUse use = FileUse::kRead;
  // Named by an AREASFILE or TNETFILE list (the file, its temporary name or its backup)
  // rather than by the board: such a name must be none that anything else uses.
  bool listed = false;
  // Where the name led when the plan was made (Plan::HostPath): its directory, kept once
  // in the plan for all the names it holds, and its name there.
  static constexpr uint32_t kNoHost = UINT32_MAX;
  uint32_t host_directory = kNoHost;
  std::string_view name;  // as the step spells it
  // For a temporary name: the name whose contents it holds until the step's last
  // rename. A file left under it after a failure needs saying.
  std::string_view temporary_for;
  std::string_view host_name;
  // As the step's "Error opening: " report names it, when not as `name` (rare).
  std::string_view reported;
  uint64_t bytes = 0;  // room a created or appended file needs at most
  // An opened file: the bytes the step reads whatever the file holds (its first record).
  uint64_t least_bytes = 0;

  std::string_view ReportedName() const { return reported.empty() ? name : reported; }
};

class Plan {
 public:
  // `conferences` is the list as the editor left it; it must outlive the plan and stay
  // unchanged while the plan is in use.
  Plan(const ConferenceList& conferences, const Settings& settings, uint16_t old_count);
  Plan(const Plan&) = delete;
  Plan& operator=(const Plan&) = delete;

  const Settings& settings() const { return settings_; }
  const ConferenceList& conferences() const { return conferences_; }
  const Renumbering& renumbering() const { return renumbering_; }
  uint16_t old_count() const { return old_count_; }
  uint16_t new_count() const { return renumbering_.new_count(); }
  bool any_deleted() const { return any_deleted_; }
  // Records change length whenever the count changes, deletions or not, so only an
  // unchanged count is rewritten in place; a deletion always rebuilds and keeps a backup.
  bool rebuild_user_file() const { return any_deleted_ || new_count() != old_count_; }

  // What the board's configuration says where the steps look.
  std::string user_path;       // the directory of ALLUSERS.DAT
  std::string node_info_path;  // the directory of NODEINFO.DAT
  // TomCat! is there when its file is; no keyword switches its update on.
  bool tomcat_present = false;
  // The files the AREASFILE and TNETFILE lists name, read once; none when the list
  // would not open.
  std::optional<std::vector<std::string>> area_files;
  std::optional<std::vector<std::string>> tnet_files;
  // The directory, beside each file, into which the run moves what it replaces or
  // erases (the run's undo data).
  std::string aside_directory = AsideDirectoryName(kJournalLetters[0]);
  // TALVORN.LOG beside the program, and the date its report carries.
  std::string log_file;
  DosDate today;

  // What a step found in one of its files and treats in a way of its own, said beside
  // that file by the preview and the closing summary ("a 37-byte partial record at the
  // end is left as it is").
  struct FileNote {
    std::string file;  // as the step's entries name it
    std::string text;
  };
  std::vector<FileNote> file_notes;

  // Every name of the run, step by step in the order of processing.
  std::vector<PlannedFile> files;
  // For each entry of `files`, the index of the first entry naming the same file
  // (FirstOfEachName): made once, when the files are all listed.
  std::vector<uint32_t> first_of_name;

  // Room the run takes beyond what its files need: entries and bytes made in a directory
  // by something that is no planned file (a journal's or undo storage's own). The
  // preflight counts them on that directory's file system after the files.
  struct ExtraRoom {
    std::string dos_dir;
    uint64_t entries = 0;
    uint64_t bytes = 0;
    std::string reported;  // how "Insufficient disk space for: " names it
  };
  std::vector<ExtraRoom> extra_room;

  // For the steps' ListFiles: a name, and the renames of a replacement (a present
  // backup goes aside, the source becomes the backup, then the temporary file becomes
  // the source).
  PlannedFile& Add(const ProcessingStep& step, FileUse use, std::string_view name, std::string_view reported = {},
                   uint64_t bytes = 0, std::string_view temporary_for = {});
  // The same for a name the plan already keeps (another entry's `name` or
  // `temporary_for`), which is not copied again.
  PlannedFile& AddKept(const ProcessingStep& step, FileUse use, std::string_view kept_name,
                       std::string_view kept_temporary_for = {});
  void AddReplacement(const ProcessingStep& step, const std::string& source, const std::string& source_reported,
                      const std::string& backup, const std::string& temporary, const std::string& temporary_reported);

  // The leftovers found on the board (the entries of no step), in the order they go aside.
  std::vector<const PlannedFile*> Leftovers() const;

  // Where a planned name led when the plan was made; none when it did not resolve.
  std::optional<std::filesystem::path> HostPath(const PlannedFile& file) const;
  void SetHostPath(PlannedFile& file, std::string_view directory, std::string_view name);

 private:
  const ConferenceList& conferences_;
  Settings settings_;
  Renumbering renumbering_;
  uint16_t old_count_;
  bool any_deleted_;
  // A copy of `text` that lives as long as the plan.
  std::string_view Keep(std::string_view text);

  // What the entries' texts point into: filled a block at a time, never moved.
  std::vector<std::unique_ptr<char[]>> text_blocks_;
  char* text_next_ = nullptr;
  size_t text_left_ = 0;
  std::deque<std::filesystem::path> host_directories_;  // never moved: keys point into them
  std::unordered_map<std::string_view, uint32_t> host_directory_index_;
  uint32_t last_host_directory_ = UINT32_MAX;
};

}  // namespace talvorn
