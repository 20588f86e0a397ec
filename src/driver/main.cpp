// Talvorn: reorganises a Wildcat! board's message conferences. No arguments.
#include "driver/run_sequence.h"
#include "platform/dos_files.h"
#include "platform/failure.h"
#include "platform/system.h"
#include "screen/screen.h"
#include "screen/terminal_console.h"

int main(int argc, char** argv) {
  (void)argc;
  using namespace talvorn;
  int exit_code = 0;
  try {
    TerminalConsole console;  // gives the terminal back whatever way this block is left
    Screen screen(console);
    DosFiles files;
    RunState state(screen, files);
    state.program_path = ProgramPath(argv[0] != nullptr ? argv[0] : "talvorn");
    // A --no-mouse option, once there is a command line, clears this.
    state.mouse_allowed = true;
    exit_code = RunTalvorn(state);
  } catch (const ProgramExit& end) {
    exit_code = end.exit_code;  // Esc while the terminal was too small
  }
  return exit_code;
}
