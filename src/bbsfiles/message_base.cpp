#include "bbsfiles/message_base.h"

#include <map>
#include <string>

#include "bbsfiles/message_files.h"
#include "model/numbering.h"
#include "driver/replace_file.h"
#include "driver/status_window.h"

namespace talvorn {
namespace {


// A pass renames and erases thousands of files in a few directories. Flushing each
// directory after every rename would cost more than the renames; a journaling file
// system keeps a directory's changes in order, so each directory is flushed once its
// pass is done: before any name the pass gave up is taken again, and before the next
// step changes anything.
class PassFlush {
 public:
  explicit PassFlush(RunState& state) : state_(state) {}
  // `name` of `directory` was changed by the pass.
  void Changed(const std::string& directory, const std::string& name) { last_changed_[directory] = name; }
  void Flush() {
    for (const auto& [directory, name] : last_changed_) state_.files.SyncDirectoryOf(name);
    last_changed_.clear();
  }

 private:
  RunState& state_;
  std::map<std::string, std::string> last_changed_;
};

void MoveFile(RunState& state, PassFlush& flush, const std::string& directory, const std::string& source,
              const std::string& target) {
  if (ReplaceFileUnflushed(state, source, target)) flush.Changed(directory, target);
}

void EraseMessageFiles(RunState& state, PassFlush& flush, const ConferenceEntry& entry) {
  ShowProgress(state.screen, "Updating Deletions/Clearings", "Conf: " + entry.Name);
  // Missing files are no concern: the conference's messages are to go either way.
  for (const std::string& name : ErasedMessageFiles(entry.MessagePath, entry.OldNumber)) {
    if (state.files.Erase(name)) flush.Changed(entry.MessagePath, name);
  }
}

void MoveToTemporaryNames(RunState& state, PassFlush& flush, const ConferenceEntry& entry, uint16_t new_number) {
  ShowProgress(state.screen, "Creating TEMP Files", "Conf: " + entry.Name);
  for (const MovedMessageFile& file : MovedMessageFiles(entry.MessagePath, entry.OldNumber, new_number)) {
    MoveFile(state, flush, entry.MessagePath, file.old_name, file.temporary);
  }
}

void MoveToFinalNames(RunState& state, PassFlush& flush, const ConferenceEntry& entry, uint16_t new_number) {
  ShowProgress(state.screen, "Renaming TEMP Files", "Conf: " + entry.Name);
  for (const MovedMessageFile& file : MovedMessageFiles(entry.MessagePath, entry.OldNumber, new_number)) {
    MoveFile(state, flush, entry.MessagePath, file.temporary, file.final_name);
  }
}

}  // namespace

void UpdateMessageBase(RunState& state) {
  OpenStatusWindow(state.screen, " Updating Message Base Files ");
  const Renumbering renumbering(state.conferences);
  PassFlush flush(state);

  // Deleted and cleared conferences lose their files; moved ones go to temporary names.
  // steps() holds the entries that are not deleted, in list order.
  auto step = renumbering.steps().begin();
  for (const ConferenceEntry& entry : state.conferences) {
    if (entry.Deleted) {
      EraseMessageFiles(state, flush, entry);
      continue;
    }
    const uint16_t new_number = (step++)->new_number;
    if (entry.Cleared) {
      EraseMessageFiles(state, flush, entry);
    } else if (new_number != entry.OldNumber) {
      MoveToTemporaryNames(state, flush, entry, new_number);
    }
  }

  flush.Flush();

  // Every final name is free now.
  for (const Renumbering::Step& moved : renumbering.steps()) {
    if (!moved.entry->Cleared && moved.new_number != moved.entry->OldNumber) {
      MoveToFinalNames(state, flush, *moved.entry, moved.new_number);
    }
  }
  flush.Flush();
  CloseStatusWindow(state.screen);
}

}  // namespace talvorn
