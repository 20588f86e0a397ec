/*
 * Checks where the configuration and log are placed: beside the program when no configuration is
 * named, otherwise at the named path, with the log in that file's directory.
 */
#include "run/own_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace talvorn {
namespace {

namespace fs = std::filesystem;

TEST(OwnFiles, BesideTheProgramUnlessConfigNamesTheConfiguration) {
  const OwnFiles beside = FindOwnFiles("/home/sysop/c/TALVORN/talvorn", "");
  EXPECT_EQ(beside.configuration, "/home/sysop/c/TALVORN/TALVORN.CFG");
  EXPECT_EQ(beside.log, "/home/sysop/c/TALVORN/TALVORN.LOG");
  EXPECT_FALSE(beside.named);

  const OwnFiles named = FindOwnFiles("/usr/bin/talvorn", "/etc/talvorn/board1.cfg");
  EXPECT_EQ(named.configuration, "/etc/talvorn/board1.cfg");
  EXPECT_EQ(named.log, "/etc/talvorn/TALVORN.LOG");
  EXPECT_TRUE(named.named);

  // A relative name is taken from the current directory, never as a DOS drive.
  const OwnFiles relative = FindOwnFiles("/usr/bin/talvorn", "c:board.cfg");
  // The colon stays part of the file name, and the log goes to the current directory, the relative
  // name's parent.
  EXPECT_EQ(relative.configuration, (fs::current_path() / "c:board.cfg").string());
  EXPECT_EQ(relative.log, (fs::current_path() / "TALVORN.LOG").string());
}

}  // namespace
}  // namespace talvorn
