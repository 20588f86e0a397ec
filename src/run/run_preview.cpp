/*
 * Turns a plan into a description of what the run will do, and that description into text.
 * PreviewRun hands the plan to a PlanReading, which describes the conferences, folds the plan's
 * many entries into one target per file and one group of message files per directory, and then
 * words each of them. With counts on, the step that first listed a file is asked what changes
 * inside it. PreviewRun puts leftovers in front of the result, and PreviewLines formats the
 * finished preview without going back to the plan or the board.
 */
#include "run/run_preview.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_set>
#include <string_view>
#include <utility>

#include "bbsfiles/bbs_layouts.h"
#include "bbsfiles/message_files.h"
#include "bbsfiles/read_conference_list.h"
#include "model/processing_step.h"
#include "platform/dos_path.h"
#include "platform/failure.h"

namespace talvorn {
namespace {

// Upper case makes names that differ only in case share one key, so "confdesc.dat" and
// "CONFDESC.DAT" are one target.
std::string Key(std::string_view name) { return UpperCaseCp437(name); }

std::string_view DirectoryOf(std::string_view name) { return SplitDosName(name).directory; }

// What the steps' plan entries say about one file.
struct Target {
  // Spelled as in the entry that first named the file; later entries with another case do not
  // change it.
  std::string name;
  const ProcessingStep* step = nullptr;  // the step that listed it first
  bool through_temporary = false;  // written under another name, then put in its place
  bool opened = false;             // a data file changed where it lies
  bool appended = false;
  bool created = false;
  // The name the old file is renamed to, or empty when the plan has no such rename.
  std::string backup;
};

// Views into the plan's names.
struct MessageFiles {
  std::vector<std::string_view> erased;
  std::vector<std::pair<std::string_view, std::string_view>> renamed;  // old name, final name
};

// Good for one Read: targets_ and messages_ are filled as the entries are read and never cleared,
// so each preview needs a fresh object. The plan must outlive it, since views into its names are
// kept.
class PlanReading {
 public:
  PlanReading(const Plan& plan, DosFiles& files, bool counts) : plan_(plan), files_(files), counts_(counts) {}

  RunPreview Read() {
    RunPreview preview;
    DescribeConferences(preview.conference_lines);
    const std::string without_record = ConferencesWithoutRecord(plan_.old_count(), plan_.conferences().size());
    if (!without_record.empty()) preview.notes.push_back(without_record + ".");
    ReadEntries();
    for (const Target& target : targets_) {
      if (FilePreview file = Describe(target); !file.what.empty()) preview.files.push_back(std::move(file));
    }
    // The message groups follow the single files, sorted by directory because messages_ is a map.
    for (const auto& [directory, messages] : messages_) preview.files.push_back(DescribeMessages(directory, messages));
    DescribeLeftAlone(preview);
    return preview;
  }

 private:
  Target& TargetOf(const PlannedFile& file) { return TargetNamed(file.ReportedName(), file); }

  // `file` is the entry that names it.
  Target& TargetNamed(std::string_view name, const PlannedFile& file) {
    // The index offered is the place a new target would take: with two targets known, a third name
    // gets 2. For a known key emplace changes nothing and returns the old index. Indexes are
    // stored because push_back may move the targets, which also means a returned reference holds
    // only until the next target is added.
    const auto [where, added] = target_index_.emplace(Key(name), targets_.size());
    if (added) {
      Target target;
      target.name = name;
      target.step = file.step;
      targets_.push_back(std::move(target));
    }
    return targets_[where->second];
  }

  // The message files of one directory come together, thousands of them.
  MessageFiles& MessagesIn(std::string_view directory) {
    // Neighbouring entries mostly share a directory, so the last group is remembered to save a map
    // lookup and a string per file. The pointer stays good because a std::map does not move its
    // elements when others are added.
    if (last_messages_ == nullptr || last_directory_ != directory) {
      last_directory_ = directory;
      last_messages_ = &messages_[std::string(directory)];
    }
    return *last_messages_;
  }

  // The renames of the plan come in pairs (from, to): a file's backup, a message file
  // taking its temporary name, a temporary name given up for the real one.
  void ReadEntries() {
    // Thousands of message files' temporary names, compared as DOS compares them.
    std::unordered_set<std::string_view, DosNameHash, DosNameEqual> temporaries;
    // A full pass of its own, so that the second pass recognises a temporary name wherever its
    // entry stands in the plan.
    for (const PlannedFile& file : plan_.files) {
      if (!file.temporary_for.empty()) temporaries.insert(file.ReportedName());
    }
    // Goes by name and not by the entry's own temporary_for, because a later entry may reopen or
    // rename the temporary file without carrying that field.
    const auto is_temporary = [&](const PlannedFile& file) { return temporaries.contains(file.ReportedName()); };
    const std::vector<PlannedFile>& entries = plan_.files;
    for (size_t i = 0; i < entries.size(); ++i) {
      const PlannedFile& file = entries[i];
      // Set only when the very next entry is a kRenameTo, the other half of a rename pair.
      const PlannedFile* next = i + 1 < entries.size() && entries[i + 1].use == FileUse::kRenameTo ? &entries[i + 1] : nullptr;
      switch (file.use) {
        case FileUse::kDirectory:
          break;
        case FileUse::kRead:
          // Called only to register the file. If no other entry sets a flag on it, Describe words
          // it as "read".
          if (!is_temporary(file)) TargetOf(file);
          break;
        case FileUse::kOpen:
          if (!is_temporary(file)) TargetOf(file).opened = true;
          break;
        case FileUse::kAppend:
          TargetOf(file).appended = true;
          break;
        case FileUse::kCreate:
          if (!file.temporary_for.empty()) {
            // Filed under the final name, so the report speaks of the file the user knows and not
            // of its work file.
            TargetNamed(file.temporary_for, file).through_temporary = true;
          } else {
            TargetOf(file).created = true;
          }
          break;
        case FileUse::kErase:
          MessagesIn(DirectoryOf(file.name)).erased.push_back(file.name);
          break;
        case FileUse::kRenameFrom:
          // A temporary name given up for the real one adds nothing: the entry that created the
          // temporary, or the rename that led to it, has already recorded the final name.
          if (next == nullptr || is_temporary(file)) break;
          // A message file goes from old to temporary to final name in two pairs. This first pair
          // already knows the final name through temporary_for, so (old, final) is stored and the
          // second pair is passed over above.
          if (!next->temporary_for.empty()) {
            MessagesIn(DirectoryOf(file.name)).renamed.emplace_back(file.name, next->temporary_for);
          } else {
            // A rename to a name that is no temporary is taken as the file's backup.
            TargetOf(file).backup = next->ReportedName();
          }
          // Steps over the kRenameTo that was just used as `next`.
          ++i;
          break;
        case FileUse::kRenameTo:
        case FileUse::kMoveAside:  // kept in the run's undo data; the file itself is told above
          break;
      }
    }
  }

  FilePreview Describe(const Target& target) {
    FilePreview file;
    file.name = target.name;
    // The first match wins, from the strongest change to the weakest: a file that is read and also
    // replaced is reported as replaced, and "read" is left for files with no flag set.
    if (target.through_temporary) {
      file.what = target.backup.empty() ? "rewritten" : "replaced, the old file kept as " + UpperCaseCp437(target.backup);
      file.changed_names.push_back(target.name);
      if (!target.backup.empty()) file.changed_names.push_back(target.backup);
    } else if (target.opened) {
      file.what = "rewritten in place";
      file.changed_names.push_back(target.name);
    } else if (target.appended) {
      file.what = "the run's report appended";
      file.changed_names.push_back(target.name);
    } else if (target.created) {
      file.what = "created";
      file.changed_names.push_back(target.name);
    } else {
      file.what = "read";
    }
    // Provisional: Counts may still withdraw the change when the step finds nothing to alter.
    file.changes = !file.changed_names.empty();
    if (file.changed() && counts_) file.counts = Counts(target, file);
    for (const Plan::FileNote& note : plan_.file_notes) {
      // Compared through Key, so a note is not lost when its file name is written in another case.
      if (Key(note.file) == Key(target.name)) file.notes.push_back(note.text);
    }
    return file;
  }

  // Each step counts what it changes in its own files.
  std::string Counts(const Target& target, FilePreview& file) {
    if (target.step == nullptr) return {};
    // With counts on, this is where files may be read through; an UnexpectedFailure from here ends
    // up in PreviewRun.
    ChangeCounts counts = target.step->CountChanges(plan_, files_, target.name);
    // The step found that its rewrite would alter nothing, so the file no longer counts as changed
    // and names nothing.
    if (counts.unchanged) {
      file.changed_names.clear();
      file.changes = false;
    }
    // counts.text is a member, so without the move it would be copied.
    return std::move(counts.text);
  }

  FilePreview DescribeMessages(const std::string& directory, const MessageFiles& messages) {
    FilePreview file;
    file.name = directory;
    uint64_t erased = 0;
    for (const std::string_view name : messages.erased) {
      // The plan may list names the board does not hold; only files present now are counted.
      if (!files_.FileExists(name)) continue;
      ++erased;
      if (counts_) file.changed_names.emplace_back(name);
    }
    uint64_t renamed = 0;
    for (const auto& [old_name, final_name] : messages.renamed) {
      if (!files_.FileExists(old_name)) continue;
      ++renamed;
      if (counts_) {
        file.changed_names.emplace_back(old_name);
        file.changed_names.emplace_back(final_name);
      }
    }
    // Taken from the numbers and not from changed_names, which stays empty when counts_ is off.
    file.changes = renamed + erased > 0;
    file.what = "message files";
    // "renamed" is given twice because CountOf wants a singular and a plural form.
    file.counts = CountOf(renamed, "renamed", "renamed") + ", " + std::to_string(erased) + " erased";
    return file;
  }

  uint64_t MessageBytes(const ConferenceEntry& entry) {
    uint64_t bytes = 0;
    // Uses the old number, since the files still carry it before the run.
    for (const std::string& name : ErasedMessageFiles(entry.MessagePath, entry.OldNumber)) {
      bytes += files_.RegularFileSize(name);
    }
    return bytes;
  }

  void DescribeConferences(std::vector<std::string>& lines) {
    const Renumbering& numbers = plan_.renumbering();
    lines.push_back("Conferences: " + std::to_string(plan_.old_count()) + " now, " +
                    std::to_string(plan_.new_count()) + " after the run.");
    std::vector<std::string> moved;
    for (const Renumbering::Step& step : numbers.steps()) {
      // Conferences that keep their number are not listed.
      if (step.entry->OldNumber == step.new_number) continue;
      moved.push_back("  " + Padded(std::to_string(step.entry->OldNumber), 4) + " -> " +
                      Padded(std::to_string(step.new_number), 4) + "  " + step.entry->Name);
    }
    std::vector<const ConferenceEntry*> deleted;
    std::vector<const ConferenceEntry*> cleared;
    for (const ConferenceEntry& entry : plan_.conferences()) {
      // The two flags are tested separately, so an entry with both set appears under both
      // headings.
      if (entry.Deleted) deleted.push_back(&entry);
      if (entry.Cleared) cleared.push_back(&entry);
    }
    // The edited list need not be in the order of the old numbers, so both lists are sorted for
    // the reader.
    const auto by_number = [](const ConferenceEntry* a, const ConferenceEntry* b) { return a->OldNumber < b->OldNumber; };
    std::sort(deleted.begin(), deleted.end(), by_number);
    std::sort(cleared.begin(), cleared.end(), by_number);
    if (moved.empty() && deleted.empty() && cleared.empty()) {
      lines.push_back("No conference changes its number; none is deleted or cleared.");
      return;
    }
    if (!moved.empty()) {
      lines.push_back(CountOf(moved.size(), "conference changes its number", "conferences change their numbers") +
                      " (old -> new):");
      lines.insert(lines.end(), moved.begin(), moved.end());
    }
    const auto marked = [&](const std::vector<const ConferenceEntry*>& entries, const char* heading) {
      if (entries.empty()) return;
      lines.push_back(std::string(heading) + " (" + std::to_string(entries.size()) + "), with their messages:");
      for (const ConferenceEntry* entry : entries) {
        // The sizes are asked for even when counts_ is off.
        lines.push_back("  " + Padded(std::to_string(entry->OldNumber), 4) + "  " + entry->Name + "  (" +
                        CountOf(MessageBytes(*entry), "byte", "bytes") + ")");
      }
    };
    marked(deleted, "Deleted");
    marked(cleared, "Cleared");
  }

  void DescribeLeftAlone(RunPreview& preview) const {
    const Settings& s = plan_.settings();
    std::vector<std::string>& left = preview.left_alone;
    const bool any_mailer = s.UseWildMail || s.UseWildMail3 || s.UseGoMail;
    // Without a mail program one line covers all three files, so the finer reasons below are given
    // only when one is set.
    if (!any_mailer) {
      left.emplace_back("AREAS.BBS, WM.CFG, GOMAIL.DAT: no mail program in TALVORN.CFG");
    } else {
      if (!s.UpdateAreasBbs && !s.UseAreasFile) {
        left.emplace_back("AREAS.BBS: neither AREAS nor AREASFILE in TALVORN.CFG");
      }
      if (s.UseWildMail3) left.emplace_back("WM.CFG: WILDMAIL3 updates only AREAS.BBS");
    }
    if (!s.UseTNet && !s.UseTNetFile) left.emplace_back("TNET.CFG: neither TNET nor TNETFILE in TALVORN.CFG");
    if (!s.LogActions) left.emplace_back("TALVORN.LOG: no LOG in TALVORN.CFG");
    // This file is missing from the board and not switched off by a setting, so it goes into the
    // other list.
    if (!plan_.tomcat_present) preview.not_present.push_back(s.WildCatDir + "TOMCAT.CFG");
  }

  static std::string Padded(std::string text, size_t width) {
    // Pads on the left only: 7 at width 4 gets three spaces, while 12345 is returned whole and
    // never cut.
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
  }

  const Plan& plan_;
  DosFiles& files_;
  bool counts_;
  // Keeps the order in which the plan first names the files, which is the order they are reported
  // in; target_index_ only serves to find them.
  std::vector<Target> targets_;
  std::map<std::string, size_t> target_index_;
  std::map<std::string, MessageFiles> messages_;
  std::string_view last_directory_;
  MessageFiles* last_messages_ = nullptr;
};

}  // namespace

RunPreview PreviewRun(const Plan& plan, DosFiles& files, bool counts) {
  RunPreview preview;
  try {
    // If Read throws, nothing is assigned, so the preview is still empty when `stopped` is set.
    preview = PlanReading(plan, files, counts).Read();
  } catch (const UnexpectedFailure& failure) {
    // Without counts no file is read through: what that meets is no file's, and goes up.
    if (!counts) throw;
    preview.stopped = RunProblem{failure.what(), {}};
    return preview;
  }
  // What the board already holds under a name the run needs goes first, as it does.
  std::vector<FilePreview> leftovers;
  for (const PlannedFile* file : plan.Leftovers()) {
    FilePreview leftover;
    leftover.name = std::string(file->ReportedName());
    leftover.what = "left over from an earlier run, kept aside";
    leftover.changed_names.push_back(std::string(file->name));
    leftover.changes = true;
    leftovers.push_back(std::move(leftover));
  }
  // Inserted as a block at the front, so the leftovers keep their own order.
  preview.files.insert(preview.files.begin(), leftovers.begin(), leftovers.end());
  return preview;
}

std::vector<std::string> PreviewLines(const RunPreview& preview) {
  if (preview.stopped) return {"The run would stop before any change:", "  " + preview.stopped->message};
  // The notes explain the counts of the first line.
  std::vector<std::string> lines = preview.conference_lines;
  // The first conference line holds the totals, so the notes go in right after it, or at the start
  // if there are no lines. Totals, two moves and one note come out as totals, note, moves.
  lines.insert(lines.begin() + (lines.empty() ? 0 : 1), preview.notes.begin(), preview.notes.end());
  lines.emplace_back();
  lines.push_back("Files:");
  for (const FilePreview& file : preview.files) {
    lines.push_back("  " + file.name);
    // Counts follow a colon and each note a semicolon, as in "rewritten: 12 lines renumbered; a
    // note".
    std::string line = "      " + file.what + (file.counts.empty() ? "" : ": " + file.counts);
    for (const std::string& note : file.notes) line += "; " + note;
    lines.push_back(std::move(line));
  }
  // The blank line and heading are added only when there is something to list, as for the section
  // after it.
  if (!preview.left_alone.empty()) {
    lines.emplace_back();
    lines.push_back("Left alone, as TALVORN.CFG does not ask for them:");
    for (const std::string& line : preview.left_alone) lines.push_back("  " + line);
  }
  if (!preview.not_present.empty()) {
    lines.emplace_back();
    lines.push_back("Not present, so not updated:");
    for (const std::string& name : preview.not_present) lines.push_back("  " + name);
  }
  return lines;
}

}  // namespace talvorn
