// Talvorn: reorganises a Wildcat! board's message conferences.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "driver/ask_yes_no.h"
#include "driver/batch_run.h"
#include "driver/board_check.h"
#include "driver/command_line.h"
#include "driver/own_files.h"
#include "driver/run_sequence.h"
#include "driver/undo_command.h"
#include "platform/dos_files.h"
#include "platform/failure.h"
#include "platform/system.h"
#include "screen/screen.h"
#include "screen/terminal_console.h"

// Three options have a branch of their own that returns its exit code: check is tested first, then
// undo, then apply. With none of them set, control falls through to the full-screen run at the
// end.
int main(int argc, char** argv) {
  using namespace talvorn;
  KeepFreedMemoryForReuse();
  // Answered before any terminal is touched: --help, --version and a bad option.
  const ParsedCommandLine command = ParseCommandLine(argc, argv, std::cout, std::cerr);
  if (command.exit_now) return *command.exit_now;
  // argc can be 0 and argv[0] null, so a plain name stands in; the program's own files are looked
  // up from this path.
  const auto program_path = ProgramPath(argc > 0 && argv[0] != nullptr ? argv[0] : "talvorn");
  const std::string& config = command.options.config;

  if (command.options.check) {
    DosFiles files;
    return CheckBoard(FindOwnFiles(program_path, config), files, std::cout);
  }
  if (command.options.undo) {
    DosFiles files;
    return RunUndo(FindOwnFiles(program_path, config), files, std::cin, std::cout,
                   {command.options.yes, StandardInputIsTerminal(), command.options.verbose});
  }

  // RunState needs a Screen even here, so it gets one over a console that is no terminal, and the
  // batch run talks through the standard streams.
  if (command.options.apply) {
    NoTerminalConsole console;
    Screen screen(console);
    DosFiles files;
    RunState state(screen, files);
    state.program_path = program_path;
    state.configuration = config;
    const BatchOptions options{*command.options.apply, command.options.dry_run, command.options.yes};
    return RunBatch(state, options, {std::cin, std::cout, std::cerr, StandardInputIsTerminal()});
  }

  // Declared outside the try block because state and console are destroyed at its end; what is to
  // be printed must be copied out first and written once the terminal is given back.
  int exit_code = 0;
  std::string message_after_screen;
  std::vector<std::string> summary;
  try {
    TerminalConsole console;  // gives the terminal back whatever way this block is left
    Screen screen(console);
    DosFiles files;
    RunState state(screen, files);
    state.program_path = program_path;
    state.configuration = config;
    state.mouse_allowed = !command.options.no_mouse;
    // If this throws ProgramExit, the two copies below are skipped and only the exit code
    // survives.
    exit_code = RunTalvorn(state);
    message_after_screen = state.message_after_screen;
    summary = state.summary_after_screen;
  } catch (const ProgramExit& end) {
    exit_code = end.exit_code;  // Esc while the terminal was too small
  }
  if (!message_after_screen.empty()) std::cerr << message_after_screen << "\n";
  for (const std::string& line : summary) std::cout << line << "\n";
  return exit_code;
}
