#include "bbsfiles/message_base.h"

#include <cstdio>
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

void EraseMessageFiles(RunState& state, const ConferenceEntry& entry) {
  ShowProgress(state.screen, "Updating Deletions/Clearings", "Conf: " + entry.Name);
  const std::string& path = entry.MessagePath;
  const std::string d = Padded(entry.OldNumber);
  // Missing files are no concern: the conference's messages are to go either way.
  for (const char* extension : {".dat", ".dia", ".ix", ".crc"}) (void)state.files.Erase(path + "msg" + d + extension);
  (void)state.files.Erase(path + "origin." + d);
}

// Files first move to temporary names for the new number, so that a number another
// conference gives up in the same run is never overwritten while still in use.
void MoveToTemporaryNames(RunState& state, const ConferenceEntry& entry, uint16_t new_number) {
  ShowProgress(state.screen, "Creating TEMP Files", "Conf: " + entry.Name);
  const std::string& path = entry.MessagePath;
  const std::string o = Padded(entry.OldNumber);
  const std::string n = Padded(new_number);
  ReplaceFile(state, path + "MSG" + o + ".DAT", path + "MSG" + n + ".$AT");
  ReplaceFile(state, path + "MSG" + o + ".DIA", path + "MSG" + n + ".$IA");
  ReplaceFile(state, path + "MSG" + o + ".IX", path + "MSG" + n + ".$X");
  ReplaceFile(state, path + "origin." + o, path + "orig$$." + n);
  ReplaceFile(state, path + "MSG" + o + ".CRC", path + "MSG" + n + ".$RC");
}

void MoveToFinalNames(RunState& state, const ConferenceEntry& entry, uint16_t new_number) {
  ShowProgress(state.screen, "Renaming TEMP Files", "Conf: " + entry.Name);
  const std::string& path = entry.MessagePath;
  const std::string n = Padded(new_number);
  ReplaceFile(state, path + "MSG" + n + ".$AT", path + "MSG" + n + ".DAT");
  ReplaceFile(state, path + "MSG" + n + ".$IA", path + "MSG" + n + ".DIA");
  ReplaceFile(state, path + "MSG" + n + ".$X", path + "MSG" + n + ".IX");
  ReplaceFile(state, path + "orig$$." + n, path + "origin." + n);
  ReplaceFile(state, path + "MSG" + n + ".$RC", path + "MSG" + n + ".CRC");
}

}  // namespace

void UpdateMessageBase(RunState& state) {
  OpenStatusWindow(state.screen, " Updating Message Base Files ");
  const Renumbering renumbering(state.conferences);

  // Deleted and cleared conferences lose their files; moved ones go to temporary names.
  // steps() holds the entries that are not deleted, in list order.
  auto step = renumbering.steps().begin();
  for (const ConferenceEntry& entry : state.conferences) {
    if (entry.Deleted) {
      EraseMessageFiles(state, entry);
      continue;
    }
    const uint16_t new_number = (step++)->new_number;
    if (entry.Cleared) {
      EraseMessageFiles(state, entry);
    } else if (new_number != entry.OldNumber) {
      MoveToTemporaryNames(state, entry, new_number);
    }
  }

  // Every final name is free now.
  for (const Renumbering::Step& moved : renumbering.steps()) {
    if (!moved.entry->Cleared && moved.new_number != moved.entry->OldNumber) {
      MoveToFinalNames(state, *moved.entry, moved.new_number);
    }
  }
  CloseStatusWindow(state.screen);
}

}  // namespace talvorn
