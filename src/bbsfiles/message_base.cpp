#include "bbsfiles/message_base.h"

#include <map>
#include <set>
#include <string>

#include "bbsfiles/message_files.h"
#include "model/numbering.h"
#include "platform/replace_file.h"

namespace talvorn {
namespace {

constexpr const char* kStep = "UpdateMessageBase";

// A pass renames and erases thousands of files in a few directories. Flushing each
// directory after every rename would cost more than the renames; a journaling file
// system keeps a directory's changes in order, so each directory is flushed once its
// pass is done: before any name the pass gave up is taken again, and before the next
// step changes anything.
class PassFlush {
 public:
  explicit PassFlush(DosFiles& files) : files_(files) {}
  // `name` of `directory` was changed by the pass; any one name of a directory leads to it.
  void Changed(const std::string& directory, const std::string& name) {
    if (directory == last_directory_) return;
    last_directory_ = directory;
    changed_.try_emplace(directory, name);
  }
  void Flush() {
    for (const auto& [directory, name] : changed_) files_.SyncDirectoryOf(name);
    changed_.clear();
    last_directory_.clear();
  }

 private:
  DosFiles& files_;
  std::map<std::string, std::string> changed_;
  std::string last_directory_;
};

class MessageBaseUpdate : public ProcessingStep {
 public:
  const char* Name() const override { return kStep; }
  MaybeStop ListFiles(Plan& plan, DosFiles& files) const override;
  MaybeStop Run(const Plan& plan, DosFiles& files, Progress& progress) const override;
};

// Calls `erased(entry)` for each conference whose files go and `moved(entry, new
// number)` for each whose files take another number, in list order: the one walk that
// both the file list and the work follow. The first stop either gives ends the walk.
template <typename Erased, typename Moved>
MaybeStop FirstPass(const Plan& plan, Erased&& erased, Moved&& moved) {
  // steps() holds the entries that are not deleted, in list order.
  auto step = plan.renumbering().steps().begin();
  for (const ConferenceEntry& entry : plan.conferences()) {
    if (entry.Deleted) {
      if (MaybeStop stop = erased(entry)) return stop;
      continue;
    }
    const uint16_t new_number = (step++)->new_number;
    if (entry.Cleared) {
      if (MaybeStop stop = erased(entry)) return stop;
    } else if (new_number != entry.OldNumber) {
      if (MaybeStop stop = moved(entry, new_number)) return stop;
    }
  }
  return {};
}

template <typename Moved>
MaybeStop SecondPass(const Plan& plan, Moved&& moved) {
  for (const Renumbering::Step& step : plan.renumbering().steps()) {
    if (step.entry->Cleared || step.new_number == step.entry->OldNumber) continue;
    if (MaybeStop stop = moved(*step.entry, step.new_number)) return stop;
  }
  return {};
}

MaybeStop MessageBaseUpdate::ListFiles(Plan& plan, DosFiles&) const {
  // A moved conference plans ten names in each of the two passes.
  plan.files.reserve(plan.files.size() + 64 + 20 * plan.conferences().size());
  std::set<std::string> directories;
  const auto directory = [&](const ConferenceEntry& entry) {
    if (directories.insert(entry.MessagePath).second) plan.Add(*this, FileUse::kDirectory, entry.MessagePath);
  };
  // The second pass moves the same files in the same order: each temporary name to its
  // final one, both already kept by the plan.
  std::vector<size_t> temporaries;
  // Listing names stops at nothing.
  (void)FirstPass(
      plan,
      [&](const ConferenceEntry& entry) {
        directory(entry);
        for (const std::string& name : ErasedMessageFiles(entry.MessagePath, entry.OldNumber)) {
          plan.Add(*this, FileUse::kErase, name);
        }
        return MaybeStop();
      },
      [&](const ConferenceEntry& entry, uint16_t new_number) {
        directory(entry);
        for (const MovedMessageFile& names : MovedMessageFiles(entry.MessagePath, entry.OldNumber, new_number)) {
          plan.Add(*this, FileUse::kRenameFrom, names.old_name);
          temporaries.push_back(plan.files.size());
          plan.Add(*this, FileUse::kRenameTo, names.temporary, {}, 0, names.final_name);
        }
        return MaybeStop();
      });
  for (const size_t index : temporaries) {
    const std::string_view temporary = plan.files[index].name;
    const std::string_view final_name = plan.files[index].temporary_for;
    plan.AddKept(*this, FileUse::kRenameFrom, temporary);
    plan.AddKept(*this, FileUse::kRenameTo, final_name);
  }
  return {};
}

MaybeStop MessageBaseUpdate::Run(const Plan& plan, DosFiles& files, Progress& progress) const {
  progress.StartStep(" Updating Message Base Files ");
  PassFlush flush(files);
  // A conference without one of its files has nothing to move; a name the plan expects
  // to be free and is not (a stale plan, a file made behind the program's back) must
  // never cost the file that holds it.
  const auto move = [&](const ConferenceEntry& entry, const std::string& source,
                        const std::string& target) -> MaybeStop {
    if (!files.IsPresent(source)) return {};
    if (files.FileExists(target) || files.DirectoryExists(target)) {
      return StepStop{"Cannot rename " + source + ": " + target + " already exists"};
    }
    files.Rename(source, target);
    flush.Changed(entry.MessagePath, target);
    return {};
  };

  // Deleted and cleared conferences lose their files; moved ones go to temporary names.
  MaybeStop stopped = FirstPass(
      plan,
      [&](const ConferenceEntry& entry) {
        progress.ShowItem("Updating Deletions/Clearings", "Conf: " + entry.Name);
        // Missing files are no concern: the conference's messages are to go either way.
        // They go aside, with the rest of what the run keeps to put the board back.
        for (const std::string& name : ErasedMessageFiles(entry.MessagePath, entry.OldNumber)) {
          if (MoveAsideUnflushed(files, name, plan.aside_directory)) {
            flush.Changed(entry.MessagePath, name);
            flush.Changed(AsideDirectoryOf(name, plan.aside_directory), AsideLocation(name, plan.aside_directory));
          }
        }
        return MaybeStop();
      },
      [&](const ConferenceEntry& entry, uint16_t new_number) {
        progress.ShowItem("Creating TEMP Files", "Conf: " + entry.Name);
        for (const MovedMessageFile& file : MovedMessageFiles(entry.MessagePath, entry.OldNumber, new_number)) {
          if (MaybeStop stop = move(entry, file.old_name, file.temporary)) return stop;
        }
        return MaybeStop();
      });
  if (stopped) return stopped;
  flush.Flush();

  // Every final name is free now.
  stopped = SecondPass(plan, [&](const ConferenceEntry& entry, uint16_t new_number) {
    progress.ShowItem("Renaming TEMP Files", "Conf: " + entry.Name);
    for (const MovedMessageFile& file : MovedMessageFiles(entry.MessagePath, entry.OldNumber, new_number)) {
      if (MaybeStop stop = move(entry, file.temporary, file.final_name)) return stop;
    }
    return MaybeStop();
  });
  if (stopped) return stopped;
  flush.Flush();
  progress.EndStep();
  return {};
}

}  // namespace

const ProcessingStep& MessageBaseUpdateStep() {
  static const MessageBaseUpdate step;
  return step;
}

}  // namespace talvorn
