#include "bbsfiles/message_base.h"

#include <cstdio>
#include <map>
#include <string>

#include "conferences/numbering.h"
#include "driver/replace_file.h"
#include "driver/status_window.h"

namespace talvorn {
namespace {

// Three digits with leading zeros, as the BBS names the files; a wider number keeps all
// its digits, so no two conferences ever share a name.
std::string Padded(uint32_t number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03u", static_cast<unsigned>(number));
  return digits;
}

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
  const std::string& path = entry.MessagePath;
  const std::string d = Padded(entry.OldNumber);
  // Missing files are no concern: the conference's messages are to go either way.
  for (const char* extension : {".dat", ".dia", ".ix", ".crc"}) {
    if (state.files.Erase(path + "msg" + d + extension)) flush.Changed(path, path + "msg" + d + extension);
  }
  if (state.files.Erase(path + "origin." + d)) flush.Changed(path, path + "origin." + d);
}

// Files first move to temporary names for the new number, so that a number another
// conference gives up in the same run is never overwritten while still in use.
void MoveToTemporaryNames(RunState& state, PassFlush& flush, const ConferenceEntry& entry, uint16_t new_number) {
  ShowProgress(state.screen, "Creating TEMP Files", "Conf: " + entry.Name);
  const std::string& path = entry.MessagePath;
  const std::string o = Padded(entry.OldNumber);
  const std::string n = Padded(new_number);
  MoveFile(state, flush, path, path + "MSG" + o + ".DAT", path + "MSG" + n + ".$AT");
  MoveFile(state, flush, path, path + "MSG" + o + ".DIA", path + "MSG" + n + ".$IA");
  MoveFile(state, flush, path, path + "MSG" + o + ".IX", path + "MSG" + n + ".$X");
  MoveFile(state, flush, path, path + "origin." + o, path + "orig$$." + n);
  MoveFile(state, flush, path, path + "MSG" + o + ".CRC", path + "MSG" + n + ".$RC");
}

void MoveToFinalNames(RunState& state, PassFlush& flush, const ConferenceEntry& entry, uint16_t new_number) {
  ShowProgress(state.screen, "Renaming TEMP Files", "Conf: " + entry.Name);
  const std::string& path = entry.MessagePath;
  const std::string n = Padded(new_number);
  MoveFile(state, flush, path, path + "MSG" + n + ".$AT", path + "MSG" + n + ".DAT");
  MoveFile(state, flush, path, path + "MSG" + n + ".$IA", path + "MSG" + n + ".DIA");
  MoveFile(state, flush, path, path + "MSG" + n + ".$X", path + "MSG" + n + ".IX");
  MoveFile(state, flush, path, path + "orig$$." + n, path + "origin." + n);
  MoveFile(state, flush, path, path + "MSG" + n + ".$RC", path + "MSG" + n + ".CRC");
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
