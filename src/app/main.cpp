// Talvorn: reorganises a Wildcat! board's message conferences.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "app/ask_yes_no.h"
#include "app/batch/batch_run.h"
#include "app/check/board_check.h"
#include "app/command_line.h"
#include "run/own_files.h"
#include "run/run_summary.h"
#include "app/list/before_screen.h"
#include "app/list/report_error.h"
#include "app/list/run_sequence.h"
#include "app/undo/undo_command.h"
#include "platform/dos_files.h"
#include "platform/system.h"
#include "platform/visible_text.h"
#include "screen/screen.h"
#include "screen/standard_streams.h"
#include "screen/system_console.h"
#include "screen/terminal_text.h"
#include "screen/text_wrap.h"

namespace {

// The lines of TALVORN.ERR printed once the terminal is given back.
constexpr size_t kErrorLinesShown = 5;

// The closing summary is broken to fit the terminal it is printed on; 80 columns, as
// the program's screen, where that cannot be told (a pipe).
size_t OutputWidth() {
  const std::optional<int> columns = talvorn::StandardOutputColumns();
  return columns && *columns >= 20 ? static_cast<size_t>(*columns) : 80;
}

// Standard output and error in the terminal's character set for as long as it lives.
class TerminalStreams {
 public:
  explicit TerminalStreams(const talvorn::TerminalCharset& charset)
      : out_(std::cout.rdbuf(), charset), err_(std::cerr.rdbuf(), charset) {
    previous_out_ = std::cout.rdbuf(&out_);
    previous_err_ = std::cerr.rdbuf(&err_);
  }
  ~TerminalStreams() {
    std::cout.flush();
    std::cerr.flush();
    std::cout.rdbuf(previous_out_);
    std::cerr.rdbuf(previous_err_);
  }
  TerminalStreams(const TerminalStreams&) = delete;
  TerminalStreams& operator=(const TerminalStreams&) = delete;

 private:
  talvorn::TerminalTextBuffer out_;
  talvorn::TerminalTextBuffer err_;
  std::streambuf* previous_out_ = nullptr;
  std::streambuf* previous_err_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace talvorn;
  KeepFreedMemoryForReuse();
  const ConsoleOutputInUtf8 utf8_console;
  const TerminalCharset charset = TerminalCharset::OfEnvironment();
  const TerminalStreams streams(charset);
  // Answered before any terminal is touched: --help, --version and a bad option.
  const ParsedCommandLine command = ParseCommandLine(argc, argv, std::cout, std::cerr);
  if (command.exit_now) return *command.exit_now;
  const auto program_path = ProgramPath(argc > 0 && argv[0] != nullptr ? argv[0] : "talvorn");
  const std::string& config = command.options.config;
  const std::string typed = CommandAsTyped(argc > 0 && argv[0] != nullptr ? argv[0] : "", config);
  const size_t width = OutputWidth();

  if (command.options.check) {
    DosFiles files;
    return CheckBoard(FindOwnFiles(program_path, config), files, std::cout, typed);
  }
  if (command.options.undo) {
    DosFiles files;
    return RunUndo(FindOwnFiles(program_path, config), files, std::cin, std::cout,
                   {command.options.yes, StandardInputIsTerminal(), command.options.verbose, typed, &std::cerr});
  }

  if (command.options.apply) {
    DosFiles files;
    BoardRun run(files);
    run.program_path = program_path;
    run.configuration = config;
    run.command = typed;
    const BatchOptions options{*command.options.apply, command.options.dry_run, command.options.yes};
    return RunBatch(run, options, {std::cin, std::cout, std::cerr, StandardInputIsTerminal(), width, &charset});
  }

  int exit_code = 0;
  std::string message_after_screen;
  std::vector<std::string> summary;
  std::string undo_line;
  std::optional<std::string> error_file;
  std::vector<std::string> error_messages;
  {
    // Said before the terminal is taken, where it stays in view.
    DosFiles files;
    if (const std::optional<int> refused = RefusedBeforeTheScreen(FindOwnFiles(program_path, config), files, std::cerr)) {
      return *refused;
    }
  }
  {
    SystemConsole console;  // gives the terminal back whatever way this block is left
    if (const std::optional<int> ended = console.ended_before_shown()) return *ended;
    Screen screen(console);
    DosFiles files;
    ListState state(screen, files);
    state.run.program_path = program_path;
    state.run.configuration = config;
    state.run.command = typed;
    state.mouse_allowed = !command.options.no_mouse;
    state.quick = command.options.quick;
    exit_code = RunTalvorn(state);
    message_after_screen = state.message_after_screen;
    summary = state.run.summary;
    undo_line = UndoCommandLine(state.run.command);
    error_file = ErrorFileWritten(state);
    error_messages = state.error_file.messages();
  }
  for (const std::string& line : WrapLines(summary, width, {undo_line})) std::cout << charset.Unbroken(line) << "\n";
  std::cout.flush();
  // Last, where it is read first: where TALVORN.CFG was looked for, that the board was
  // put back, that a signal came once the run had completed.
  if (!message_after_screen.empty()) std::cerr << message_after_screen << "\n";
  // TALVORN.ERR lies in the current directory, which the screen's words do not say; its
  // first lines say what happened without a look into it.
  if (error_file) {
    const size_t shown = std::min(error_messages.size(), kErrorLinesShown);
    for (size_t i = 0; i < shown; ++i) std::cerr << "talvorn: " << VisibleControlBytes(error_messages[i]) << "\n";
    const size_t more = error_messages.size() - shown;
    std::cerr << "talvorn: " << (more > 0 ? std::to_string(more) + " more; all" : std::string("the problems"))
              << " are in " << *error_file << "\n";
  }
  return exit_code;
}
