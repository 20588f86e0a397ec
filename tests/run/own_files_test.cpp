/*
 * Checks which configuration and log paths FindOwnFiles derives from the program's path and the
 * --config value. A table with one set of rows for Windows and another for other hosts feeds a
 * single loop, which also checks the flag telling a named configuration from a default one.
 */
#include "run/own_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace talvorn {
namespace {

namespace fs = std::filesystem;

// The log follows the configuration, not the program: /usr/bin/talvorn with
// /etc/talvorn/board1.cfg expects /etc/talvorn/TALVORN.LOG.
TEST(OwnFiles, BesideTheProgramUnlessConfigNamesTheConfiguration) {
  struct Case {
    const char* program;
    const char* config;  // --config's, or empty
    // Owned strings, since some rows build their paths from the current directory at run time; a
    // pointer into such a temporary would dangle.
    std::string configuration;
    std::string log;
  } const cases[] = {
#ifdef _WIN32
      {"C:\\TALVORN\\talvorn.exe", "", "C:\\TALVORN\\TALVORN.CFG", "C:\\TALVORN\\TALVORN.LOG"},
      {"C:/TALVORN/talvorn.exe", "", "C:\\TALVORN\\TALVORN.CFG", "C:\\TALVORN\\TALVORN.LOG"},
      // Started from the current directory: the files stay relative, never on a drive.
      {"bin\\talvorn.exe", "", ".\\bin\\TALVORN.CFG", ".\\bin\\TALVORN.LOG"},
      {"talvorn.exe", "", "TALVORN.CFG", "TALVORN.LOG"},
      {"C:\\TALVORN\\talvorn.exe", "D:\\BBS\\board1.cfg", "D:\\BBS\\board1.cfg", "D:\\BBS\\TALVORN.LOG"},
      {"C:\\TALVORN\\talvorn.exe", "board.cfg", (fs::current_path() / "board.cfg").string(),
       (fs::current_path() / "TALVORN.LOG").string()},
#else
      {"/home/sysop/c/TALVORN/talvorn", "", "/home/sysop/c/TALVORN/TALVORN.CFG", "/home/sysop/c/TALVORN/TALVORN.LOG"},
      {"c:x/talvorn", "", "./c:x/TALVORN.CFG", "./c:x/TALVORN.LOG"},
      {"talvorn", "", "TALVORN.CFG", "TALVORN.LOG"},
      {"/usr/bin/talvorn", "/etc/talvorn/board1.cfg", "/etc/talvorn/board1.cfg", "/etc/talvorn/TALVORN.LOG"},
      // A relative name is taken from the current directory, never as a DOS drive.
      {"/usr/bin/talvorn", "c:board.cfg", (fs::current_path() / "c:board.cfg").string(),
       (fs::current_path() / "TALVORN.LOG").string()},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " --config " + c.config);
    const OwnFiles own = FindOwnFiles(c.program, c.config);
    EXPECT_EQ(own.configuration, c.configuration);
    EXPECT_EQ(own.log, c.log);
    // An empty config starts with its terminator, so false is expected; the pointer itself must
    // not be null.
    EXPECT_EQ(own.named, *c.config != '\0');
  }
}

}  // namespace
}  // namespace talvorn
