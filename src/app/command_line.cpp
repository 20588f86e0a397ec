#include "app/command_line.h"

#include <CLI/CLI.hpp>

#include <string>

#include "app/exit_codes.h"
#include "model/program_identity.h"

namespace talvorn {
namespace {

constexpr const char* kDescription =
    "Reorganises the message conferences of a Wildcat! board and renumbers every board\n"
    "and mail file that refers to them. Without options it opens the conference list of\n"
    "the board named in TALVORN.CFG beside the program (or in the file --config names).";

constexpr const char* kFooter =
    "Exit codes: 0 a completed run, a quit or an undo done; 1 a run that reported\n"
    "non-fatal errors, --check found problems, or nothing to undo or the undo refused;\n"
    "2 TALVORN.CFG missing or failing its checks, a bad command line, a bad edit file, or a\n"
    "board --check could not read; 3 a fatal error (see TALVORN.ERR); any other: the error\n"
    "number of an unexpected failure.";

}  // namespace

std::string ShellWord(std::string_view word) {
  constexpr std::string_view kPlain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_@%+:,./-";
  if (!word.empty() && word.find_first_not_of(kPlain) == std::string_view::npos) return std::string(word);
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string CommandAsTyped(std::string_view started_as, const std::string& config) {
  std::string command = ShellWord(started_as.empty() ? std::string_view("talvorn") : started_as);
  if (!config.empty()) command += " --config " + ShellWord(config);
  return command;
}

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  ParsedCommandLine parsed;
  CLI::App app(kDescription, "talvorn");
  app.footer(kFooter);
  app.set_help_flag("-h,--help", "Show this help and end");
  app.set_version_flag("--version", std::string(kProgramName), "Show the version and end");
  app.add_flag("--check", parsed.options.check,
               "Check TALVORN.CFG and the board, print every problem found, change nothing");
  app.add_flag("--no-mouse", parsed.options.no_mouse,
               "Leave mouse reporting off, so that the terminal's own text selection works");
  CLI::Option* apply = app.add_option("--apply", parsed.options.apply,
                                      "Make the edits of FILE (- for standard input) without the editor: "
                                      "delete N, clear N, move N ... before M|end");
  apply->type_name("FILE");
  app.add_flag("--dry-run", parsed.options.dry_run, "With --apply: print what the run would do, change nothing")
      ->needs(apply);
  CLI::Option* undo = app.add_flag("--undo", parsed.options.undo,
                                   "Put the board back as it was before the last completed run (asks first)");
  app.add_flag("--yes", parsed.options.yes, "With --apply or --undo: go ahead without asking");
  app.add_flag("--verbose", parsed.options.verbose, "With --undo: list every file it puts back or removes")
      ->needs(undo);
  app.add_option("--config", parsed.options.config,
                 "Read the configuration from FILE instead of TALVORN.CFG beside the program; "
                 "TALVORN.LOG is written beside FILE")
      ->type_name("FILE");
  app.add_flag("--quick", parsed.options.quick,
               "Open every window at once, without growing (as QUICK in TALVORN.CFG)");
  apply->excludes(app.get_option("--check"));
  undo->excludes(apply)->excludes(app.get_option("--check"));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& stop) {
    if (stop.get_exit_code() == 0) {
      // --help or --version.
      app.exit(stop, out, err);
      parsed.exit_now = kExitOk;
    } else {
      err << "talvorn: " << stop.what() << "\nRun with --help for more information.\n";
      parsed.exit_now = kExitConfiguration;
    }
  }
  return parsed;
}

}  // namespace talvorn
