#pragma once
// The full-screen list's own state: the screen it draws on, the engine's run it drives,
// and what only a screen needs (the key table, the text attribute to go back to, what
// to say once the terminal is given back). Tests build one on a scripted console.
#include <cstdint>
#include <functional>
#include <string>

#include "app/error_file.h"
#include "platform/dos_files.h"
#include "platform/system.h"
#include "run/board_run.h"
#include "screen/pick_list.h"
#include "screen/screen.h"

namespace talvorn {

struct ListState {
  ListState(Screen& screen_in, DosFiles& files) : screen(screen_in), run(files) {}

  Screen& screen;
  BoardRun run;
  std::function<uint64_t()> free_memory_kib = [] { return FreeMemoryKiB(); };
  // --quick: windows open at once (as QUICK in TALVORN.CFG).
  bool quick = false;
  // Whether the editor may ask the terminal for mouse reports (NOMOUSE in TALVORN.CFG
  // turns them off as well).
  bool mouse_allowed = true;
  // The pick list's key table as the list leaves it at start-up.
  PickKeys program_keys;
  uint8_t saved_text_attr = 0x07;

  // A problem was reported (the closing lines say so, and the exit code).
  bool errors_occurred = false;
  ErrorFile error_file;
  // Said under the failure box as well (that the board was put back).
  std::string failure_note;
  // Said on standard error once the terminal is given back (where TALVORN.CFG was
  // looked for), so that it stays in the scrollback.
  std::string message_after_screen;
};

}  // namespace talvorn
