/*
 * Turns the argument vector into a CommandLine, or answers it on the spot and sets an exit code.
 * ParseCommandLine lets CLI11 collect the flags and file names, then Misuse looks at both the raw
 * words and the collected values for what does not go together. Help, version and misuse all leave
 * exit_now set, so a caller must look at it before using the options. ShellWord and CommandAsTyped
 * go the other way and build a command to paste back into a shell.
 */
#include "app/command_line.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

#include "app/exit_codes.h"
#include "model/program_identity.h"

namespace talvorn {
namespace {

// In the layout of the common Unix tools, within 80 columns. A test holds the options
// it names to those the manual page names.
constexpr const char* kHelp =
    "Usage: talvorn [--config FILE] [--no-mouse] [--quick]\n"
    "       talvorn [--config FILE] --check\n"
    "       talvorn [--config FILE] --apply FILE [--dry-run | --yes]\n"
    "       talvorn [--config FILE] --undo [--yes] [--verbose]\n"
    "Reorganise the message conferences of a Wildcat! board and renumber every board\n"
    "and mail file that refers to them. Without --check, --apply or --undo, open the\n"
    "conference list of the board named in TALVORN.CFG beside the program (or in the\n"
    "file --config names).\n"
    "\n"
    "  --check          check TALVORN.CFG and the board, print every problem found,\n"
    "                   change nothing\n"
    "  --apply FILE     make the edits of FILE (- for standard input) without the\n"
    "                   list: delete N, clear N, move N ... before M|end\n"
    "  --dry-run        with --apply: print what the run would do, change nothing\n"
    "  --undo           put the board back as it was before the last completed run\n"
    "                   (asks first)\n"
    "  --yes            with --apply or --undo: go ahead without asking\n"
    "  --verbose        with --undo: list every file it puts back or removes\n"
    "  --config FILE    read the configuration from FILE instead of TALVORN.CFG\n"
    "                   beside the program; TALVORN.LOG is written beside FILE\n"
    "  --no-mouse       leave mouse reporting off, so that the terminal's own text\n"
    "                   selection works\n"
    "  --quick          open every window at once, without growing (as QUICK in\n"
    "                   TALVORN.CFG)\n"
    "  -h, --help       show this help and end\n"
    "  --version        show the version and end\n"
    "\n"
    "Exit status: 0 done (a run, a quit, an undo, a clean --check); 1 done after a\n"
    "problem it went on from, --check found problems, or nothing was undone;\n"
    "2 TALVORN.CFG missing or failing its checks, a bad command line or edit file;\n"
    "3 a fatal error (see TALVORN.ERR); 5 another copy of Talvorn holds the board;\n"
    "any other: an unexpected failure. See talvorn(1) for more.\n";

class HelpText : public CLI::FormatterBase {
 public:
  std::string make_help(const CLI::App*, std::string, CLI::AppFormatMode) const override { return kHelp; }
};

// Completes the sentence from Misuse, which is why those messages carry no full stop of their own.
constexpr const char* kSeeHelp = " (talvorn --help lists the options).";

// The options that take a value, which the next word must be.
bool TakesValue(std::string_view word) { return word == "--config" || word == "--apply"; }

// What is wrong with the command line, in one sentence; empty when nothing is.
std::string Misuse(int argc, const char* const* argv, const CLI::App& app, const CommandLine& options,
                   const std::vector<std::string>& configs, const std::vector<std::string>& applies) {
  // The raw words are scanned first, whatever the parser made of them, so "--apply --yes" is
  // reported as a missing file name. The joined form "--apply=FILE" does not match TakesValue and
  // is left to the parser.
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (!TakesValue(word)) continue;
    // A lone "-" counts as a value, since --apply reads standard input for it; any other word
    // starting with a dash is taken for the next option.
    const bool missing = i + 1 == argc || (argv[i + 1][0] == '-' && std::string_view(argv[i + 1]) != "-");
    if (missing) return std::string(word) + " needs a file name after it";
    ++i;
  }
  // Returns on the first leftover word, so only that one is named.
  for (const std::string& extra : app.remaining()) {
    if (extra.starts_with("-")) return extra + " is not an option of talvorn";
    return "\"" + extra + "\" is not an option, and talvorn takes no other words";
  }
  if (configs.size() > 1) return "--config is given more than once; name one configuration file";
  if (applies.size() > 1) return "--apply is given more than once; put every edit in one file";
  // For example, "--check --undo" adds up to 2 and is refused; 0 is fine and means the conference
  // list.
  const int commands = (options.check ? 1 : 0) + (options.apply ? 1 : 0) + (options.undo ? 1 : 0);
  if (commands > 1) return "--check, --apply and --undo are separate commands; give one of them";
  if (options.dry_run && !options.apply) return "--dry-run goes with --apply";
  if (options.yes && !options.apply && !options.undo) return "--yes goes with --apply or --undo";
  if (options.verbose && !options.undo) return "--verbose goes with --undo";
  return {};
}

}  // namespace

std::string ShellWord(std::string_view word) {
  constexpr std::string_view kPlain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_@%+:,./-";
  // An empty word has to be quoted as well, or it would vanish from the command.
  if (!word.empty() && word.find_first_not_of(kPlain) == std::string_view::npos) return std::string(word);
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
      // and the quoting reopened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// An empty `config` stands for no --config. With nothing in `started_as` and "my board.cfg" as the
// file, the result is: talvorn --config 'my board.cfg'.
std::string CommandAsTyped(std::string_view started_as, const std::string& config) {
  std::string command = ShellWord(started_as.empty() ? std::string_view("talvorn") : started_as);
  if (!config.empty()) command += " --config " + ShellWord(config);
  return command;
}

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  ParsedCommandLine parsed;
  CommandLine& options = parsed.options;
  // Lists rather than single strings, so that a repeated option can be counted and refused by
  // Misuse.
  std::vector<std::string> configs;
  std::vector<std::string> applies;
  CLI::App app("", "talvorn");
  app.formatter(std::make_shared<HelpText>());
  // Unknown words are kept in remaining() instead of ending the parse, which lets Misuse name them
  // in its own wording.
  app.allow_extras(true);
  app.set_help_flag("-h,--help");
  app.set_version_flag("--version", std::string(kProgramName));
  app.add_flag("--check", options.check);
  app.add_flag("--no-mouse", options.no_mouse);
  // One value per occurrence: a list option would otherwise also swallow the plain words that
  // follow it, and they would look like further files.
  app.add_option("--apply", applies)->allow_extra_args(false);
  app.add_flag("--dry-run", options.dry_run);
  app.add_flag("--undo", options.undo);
  app.add_flag("--yes", options.yes);
  app.add_flag("--verbose", options.verbose);
  app.add_option("--config", configs)->allow_extra_args(false);
  app.add_flag("--quick", options.quick);
  std::string misuse;
  try {
    app.parse(argc, argv);
    if (!applies.empty()) options.apply = applies.front();
    if (!configs.empty()) options.config = configs.front();
    misuse = Misuse(argc, argv, app, options, configs, applies);
  } catch (const CLI::CallForHelp&) {
    out << kHelp;
    parsed.exit_now = kExitOk;
    return parsed;
  } catch (const CLI::CallForVersion&) {
    out << kProgramName << "\n";
    parsed.exit_now = kExitOk;
    return parsed;
  } catch (const CLI::ParseError& stop) {
    // The parser's own message is the last resort, used when Misuse finds nothing to say.
    misuse = Misuse(argc, argv, app, options, configs, applies);
    if (misuse.empty()) misuse = stop.what();
  }
  if (!misuse.empty()) {
    err << "talvorn: " << misuse << kSeeHelp << "\n";
    parsed.exit_now = kExitConfiguration;
  }
  return parsed;
}

}  // namespace talvorn
