#pragma once
// The run's shared state: settings, the conference list, the board's in-memory records
// and the run flags, with the services they are used through. One object is passed to
// every step, so a test can build a state and run one step on a board in a temporary
// directory.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <utility>
#include <string>
#include <vector>

#include "bbsfiles/bbs_layouts.h"
#include "run/board_lock.h"
#include "run/own_files.h"
#include "model/conference_list.h"
#include "model/plan.h"
#include "model/program_identity.h"
#include "model/settings.h"
#include "platform/dos_files.h"
#include "platform/system.h"
#include "screen/pick_list.h"
#include "screen/screen.h"

namespace talvorn {

struct RunState {
  RunState(Screen& screen_in, DosFiles& files_in) : screen(screen_in), files(files_in) {}

  // Services.
  Screen& screen;
  DosFiles& files;
  // The path the program was started by (not resolved through symlinks): TALVORN.CFG
  // and TALVORN.LOG live in its directory unless --config names the configuration.
  std::filesystem::path program_path;
  // --config: the configuration read instead of TALVORN.CFG beside the program.
  std::string configuration;
  OwnFiles own_files() const { return FindOwnFiles(program_path, configuration); }
  // TALVORN.ERR, relative to the current directory unless a test points it elsewhere.
  std::string error_file = kErrorFileName;
  std::function<DosDate()> today = [] { return Today(); };
  std::function<uint64_t()> free_memory_kib = [] { return FreeMemoryKiB(); };
  // Told the plan of processing once it is made, before the check (tests look at it).
  std::function<void(const Plan&)> plan_made;
  // Said on standard error once the terminal is given back (where TALVORN.CFG was
  // looked for), so that it stays in the scrollback.
  std::string message_after_screen;
  // Said on standard output once the terminal is given back, after the closing lines:
  // what the run did to each file.
  std::vector<std::string> summary_after_screen;
  // Batch mode (--apply): no window is seen, so the steps report as plain lines here,
  // and every report and configuration failure is also printed on `plain_errors` (here
  // when that is not set).
  std::ostream* plain_output = nullptr;
  std::ostream* plain_errors = nullptr;
  // --dry-run: the run reads and writes no file at all, TALVORN.ERR and the board's
  // lock included; it ends before processing.
  bool write_nothing = false;
  // --quick: windows open at once (as QUICK in TALVORN.CFG).
  bool quick = false;
  // Said under the failure box as well (that the board was put back).
  std::string failure_note;

  // Configuration.
  Settings settings;
  // Whether the editor may ask the terminal for mouse reports (NOMOUSE in TALVORN.CFG
  // turns them off as well).
  bool mouse_allowed = true;
  // The pick list's key table as the driver leaves it at start-up.
  PickKeys ProgramKeyTable;

  // The conference model.
  ConferenceList conferences;
  TagList tag_list;

  // The board's snapshot: the first records of MAKEWILD.DAT and NODEINFO.DAT.
  std::vector<uint8_t> MakewildRecord = std::vector<uint8_t>(makewild::kRecordSize);
  std::vector<uint8_t> NodeInfoRecord = std::vector<uint8_t>(nodeinfo::kRecordSize);
  uint16_t OldConferenceCount = 0;
  uint16_t NewConferenceCount = 0;

  // Held from the configuration to the end: one copy of the program per board.
  std::optional<FileLock> board_lock;
  // The files read before the editor, as they stood then: another program must not have
  // written them by the time the changes are processed.
  ReadStamps read_stamps;

  // Run flags.
  bool DeletionsAllowed = true;
  bool ChangesMade = false;
  bool ErrorsOccurred = false;
  bool ErrorHeaderPending = true;
  uint8_t SavedTextAttr = 0x07;
};

}  // namespace talvorn
