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
  EXPECT_EQ(parsed.out + parsed.err, "");
}

TEST(CommandLine, CheckIsAnOption) {
  const Parsed parsed = Parse({"--check"});
  EXPECT_FALSE(parsed.result.exit_now.has_value());
  EXPECT_TRUE(parsed.result.options.check);
}

// --help lists every option on a line of its own; it and --version end at once.
TEST(CommandLine, HelpAndVersionAnswerAndEnd) {
  for (const char* help : {"--help", "-h"}) {
    const Parsed parsed = Parse({help});
    EXPECT_EQ(parsed.result.exit_now, kExitOk);
    for (const char* option : {"\n  -h,--help ", "\n  --version ", "\n  --check "}) {
      EXPECT_NE(parsed.out.find(option), std::string::npos) << option << "\n" << parsed.out;
    }
    EXPECT_NE(parsed.out.find("Exit codes: "), std::string::npos);
  }
  const Parsed version = Parse({"--version"});
  EXPECT_EQ(version.result.exit_now, kExitOk);
  EXPECT_EQ(version.out, "Talvorn v3.09\n");
}

// Every way of running reads the configuration --config names.
TEST(CommandLine, ConfigGoesWithEveryCommand) {
  for (std::vector<const char*> args : std::vector<std::vector<const char*>>{
           {}, {"--check"}, {"--apply", "edits.txt", "--yes"}, {"--undo"}, {"--no-mouse"}}) {
    args.insert(args.begin(), {"--config", "/etc/talvorn/board.cfg"});
    const Parsed parsed = Parse(args);
    EXPECT_FALSE(parsed.result.exit_now.has_value()) << parsed.err;
    EXPECT_EQ(parsed.result.options.config, "/etc/talvorn/board.cfg");
  }
  EXPECT_EQ(Parse({"--check"}).result.options.config, "");
}

TEST(CommandLine, AnythingElseIsAUsageError) {
  for (const std::vector<const char*>& args : std::vector<std::vector<const char*>>{
           {"--bogus"}, {"board"}, {"-x"}, {"--check", "extra"}, {"--config"}}) {
    const Parsed parsed = Parse(args);
    EXPECT_EQ(parsed.result.exit_now, kExitConfiguration) << args[0];
    EXPECT_EQ(parsed.out, "");
    EXPECT_EQ(parsed.err.rfind("talvorn: ", 0), 0u) << parsed.err;
    EXPECT_NE(parsed.err.find("--help"), std::string::npos);
  }
}

}  // namespace
}  // namespace talvorn

namespace talvorn {
namespace {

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
