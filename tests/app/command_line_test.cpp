/*
 * Checks what ParseCommandLine makes of argument lists, and how CommandAsTyped spells a command
 * for the user to repeat. The parsing tests go through the Parse helper, which catches both output
 * streams as text, so that a test can compare the options, the early exit code and the exact
 * wording together. An unset exit_now means the program is to go on running; help, version and
 * misuse each set it. The message texts are compared in full, so a change of wording has to be
 * made here too.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/exit_codes.h"

namespace talvorn {
namespace {

struct Parsed {
  ParsedCommandLine result;
  std::string out;
  std::string err;
};

// Puts the program name in front, as main receives it, so tests list only the words after it.
// Unlike main's argv, the array has no null pointer behind the last argument, so the parser has to
// go by the count.
Parsed Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "talvorn");
  std::ostringstream out;
  std::ostringstream err;
  Parsed parsed;
  parsed.result = ParseCommandLine(static_cast<int>(args.size()), args.data(), out, err);
  parsed.out = out.str();
  parsed.err = err.str();
  return parsed;
}

TEST(CommandLine, NoArgumentsOpensTheEditorAsAlways) {
  const Parsed parsed = Parse({});
  EXPECT_FALSE(parsed.result.exit_now.has_value());
  EXPECT_FALSE(parsed.result.options.check);
  // Joining both streams checks in one comparison that neither received anything.
  EXPECT_EQ(parsed.out + parsed.err, "");
}

TEST(CommandLine, CheckIsAnOption) {
  const Parsed parsed = Parse({"--check"});
  EXPECT_FALSE(parsed.result.exit_now.has_value());
  EXPECT_TRUE(parsed.result.options.check);
}

// --help lists every option on a line of its own, within 80 columns; it and --version
// end at once.
TEST(CommandLine, HelpAndVersionAnswerAndEnd) {
  for (const char* help : {"--help", "-h"}) {
    const Parsed parsed = Parse({help});
    EXPECT_EQ(parsed.result.exit_now, kExitOk);
    EXPECT_TRUE(parsed.out.starts_with("Usage: talvorn ")) << parsed.out;
    // The line feed and two blanks in front, and the blank behind, match an option only where it
    // starts its own line, not where another option's text mentions it.
    for (const char* option : {"\n  -h, --help ", "\n  --version ", "\n  --check ", "\n  --quick "}) {
      EXPECT_NE(parsed.out.find(option), std::string::npos) << option << "\n" << parsed.out;
    }
    EXPECT_NE(parsed.out.find("Exit status: "), std::string::npos);
    std::istringstream lines(parsed.out);
    // The limit is 79 because a line that fills column 80 can make a terminal wrap.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
    for (const char* clutter : {"Excludes", "Needs", "REQUIRED"}) {
      EXPECT_EQ(parsed.out.find(clutter), std::string::npos) << clutter;
    }
  }
  const Parsed version = Parse({"--version"});
  EXPECT_EQ(version.result.exit_now, kExitOk);
  EXPECT_EQ(version.out, "Talvorn v3.09\n");
}

// Every way of running reads the configuration --config names.
TEST(CommandLine, ConfigGoesWithEveryCommand) {
  for (std::vector<const char*> args : std::vector<std::vector<const char*>>{
           {}, {"--check"}, {"--apply", "edits.txt", "--yes"}, {"--undo"}, {"--no-mouse"}}) {
    // The loop variable is a copy, so each command can be extended in place: --undo becomes
    // --config, the path, --undo.
    args.insert(args.begin(), {"--config", "/etc/talvorn/board.cfg"});
    const Parsed parsed = Parse(args);
    EXPECT_FALSE(parsed.result.exit_now.has_value()) << parsed.err;
    EXPECT_EQ(parsed.result.options.config, "/etc/talvorn/board.cfg");
  }
  // Without --config the option stays an empty string.
  EXPECT_EQ(Parse({"--check"}).result.options.config, "");
}

// Every misuse is one plain sentence on one line, with where the options are listed.
TEST(CommandLine, AnythingElseIsAUsageError) {
  // Each case pairs the arguments with the middle of the expected message. An option in the place
  // of a file name counts as a missing name, and a clash of commands is reported in whichever
  // order they come. A modifier needs its own command: --verbose is refused beside --apply.
  struct Case {
    std::vector<const char*> args;
    const char* said;
  } const cases[] = {
      {{"--bogus"}, "--bogus is not an option of talvorn"},
      {{"-x"}, "-x is not an option of talvorn"},
      {{"board"}, "\"board\" is not an option, and talvorn takes no other words"},
      {{"--check", "extra"}, "\"extra\" is not an option, and talvorn takes no other words"},
      {{"--config"}, "--config needs a file name after it"},
      {{"--config", "--check"}, "--config needs a file name after it"},
      {{"--apply"}, "--apply needs a file name after it"},
      {{"--config", "a", "--config", "b"}, "--config is given more than once; name one configuration file"},
      {{"--apply", "a", "--apply", "b"}, "--apply is given more than once; put every edit in one file"},
      {{"--check", "--undo"}, "--check, --apply and --undo are separate commands; give one of them"},
      {{"--apply", "e.txt", "--check"}, "--check, --apply and --undo are separate commands; give one of them"},
      {{"--yes"}, "--yes goes with --apply or --undo"},
      {{"--check", "--yes"}, "--yes goes with --apply or --undo"},
      {{"--dry-run"}, "--dry-run goes with --apply"},
      {{"--verbose", "--apply", "e.txt"}, "--verbose goes with --undo"},
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.args);
    // Misuse shares the exit code kExitConfiguration, and the message goes to the error stream
    // alone.
    EXPECT_EQ(parsed.result.exit_now, kExitConfiguration) << c.said;
    EXPECT_EQ(parsed.out, "");
    EXPECT_EQ(parsed.err, std::string("talvorn: ") + c.said + " (talvorn --help lists the options).\n");
  }
  // Standard input is a file name for --apply.
  EXPECT_FALSE(Parse({"--apply", "-", "--yes"}).result.exit_now.has_value());
}

}  // namespace
}  // namespace talvorn

namespace talvorn {
namespace {

// A word is quoted only if it needs it: a blank, a quote, or $, = and ; bring single quotes, while
// slashes and dots do not. A single quote inside closes the quoting, follows escaped and opens it
// again, so it's.cfg becomes 'it'\''s.cfg'. An empty config adds no --config, and an empty program
// name falls back to talvorn.
TEST(CommandLine, HintsNameTheProgramAsStartedQuotedForTheShell) {
  struct Case {
    const char* started_as;
    const char* config;
    const char* command;
  } const cases[] = {
      {"talvorn", "", "talvorn"},
      {"build/talvorn", "", "build/talvorn"},
      {"/opt/my tools/talvorn", "", "'/opt/my tools/talvorn'"},
      {"talvorn", "/srv/bbs/TALVORN.CFG", "talvorn --config /srv/bbs/TALVORN.CFG"},
      {"./talvorn", "my board.cfg", "./talvorn --config 'my board.cfg'"},
      {"talvorn", "it's.cfg", "talvorn --config 'it'\\''s.cfg'"},
      {"talvorn", "$HOME/a=b;c", "talvorn --config '$HOME/a=b;c'"},
      {"", "", "talvorn"},
  };
  for (const Case& c : cases) EXPECT_EQ(CommandAsTyped(c.started_as, c.config), c.command) << c.started_as;
}

}  // namespace
}  // namespace talvorn
