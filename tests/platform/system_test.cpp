/*
 * Checks how dates are formatted and read from the clock, that free memory is reported, and how
 * the program finds the path it was started by. The path tests work on a small tree with an
 * executable, a link to it and a namesake that cannot be run. They change the current directory
 * and PATH, which belong to the whole process, so the fixture and ScopedEnv put both back
 * afterwards.
 */
#include "platform/system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "support/test_files.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteText;

TEST(SystemTest, FormatsDatesWithLeadingZeros) {
  EXPECT_EQ(FormatDate({2026, 12, 16}), "12/16/2026");
  EXPECT_EQ(FormatDate({1999, 1, 2}), "01/02/1999");
  // The year is padded to four digits too, so 980 becomes 0980 and the width of the text stays at
  // ten characters.
  EXPECT_EQ(FormatDate({980, 7, 9}), "07/09/0980");
}

TEST(SystemTest, TodayIsTheLocalDate) {
  const DosDate today = Today();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  // Midnight may pass between the two readings.
  if (local.tm_mday != today.day) GTEST_SKIP() << "the date changed during the test";
  // The C library counts years from 1900 and months from 0, while DosDate holds both as people
  // write them.
  EXPECT_EQ(today.year, local.tm_year + 1900);
  EXPECT_EQ(today.month, local.tm_mon + 1);
}

TEST(SystemTest, FreeMemoryIsReported) { EXPECT_GT(FreeMemoryKiB(), 0u); }

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv runs, since that call may invalidate the pointer
    // getenv returned. The name is kept only as a pointer and must outlive this object, as a
    // literal does.
    if (const char* old = std::getenv(name)) saved_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    // A variable that was not set is removed again. Setting it to an empty string would not be the
    // same state.
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

class ProgramPathTest : public ::testing::Test {
 protected:
  // The root is made canonical because the current directory is reported with its links resolved.
  // Otherwise paths built from it might not equal the expected ones.
  ProgramPathTest() : root_(fs::canonical(temp_.path())) {
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "board" / "tools");
    fs::create_directories(root_ / "plain");
    WriteText(root_ / "bin" / "talvorn", "#!/bin/sh\n");
    ::chmod((root_ / "bin" / "talvorn").c_str(), 0755);
    WriteText(root_ / "plain" / "talvorn", "not executable");
    ::chmod((root_ / "plain" / "talvorn").c_str(), 0644);
    fs::create_symlink(root_ / "bin" / "talvorn", root_ / "board" / "tools" / "talvorn");
    saved_cwd_ = fs::current_path();
  }
  // Leaves the temporary tree before temp_ is destroyed, as members go only after this body has
  // run.
  ~ProgramPathTest() override { fs::current_path(saved_cwd_); }

  TempDir temp_;
  fs::path root_;
  fs::path saved_cwd_;
};

TEST_F(ProgramPathTest, KeepsTheLinkThatStartedTheProgram) {
  const fs::path link = root_ / "board" / "tools" / "talvorn";
  EXPECT_EQ(ProgramPath(link.string()), link);
  fs::current_path(root_ / "board");
  EXPECT_EQ(ProgramPath("tools/talvorn"), link);
  // The dot parts are folded away, but the last link is still not followed to bin.
  EXPECT_EQ(ProgramPath("./tools/../tools/talvorn"), link);
}

TEST_F(ProgramPathTest, LooksAlongPathWhenTheNameHasNoSlash) {
  const fs::path link = root_ / "board" / "tools" / "talvorn";
  {
    // The search must pass over a directory that does not exist and a file without execute
    // permission. It then stops at the link, before it reaches the real program in bin.
    const ScopedEnv path("PATH", (root_ / "missing").string() + ":" + (root_ / "plain").string() + ":" +
                                     (root_ / "board" / "tools").string() + ":" + (root_ / "bin").string());
    EXPECT_EQ(ProgramPath("talvorn"), link);
  }
  {
    // A relative PATH entry counts from the current directory.
    fs::current_path(root_);
    const ScopedEnv path("PATH", "plain:board/tools");
    EXPECT_EQ(ProgramPath("talvorn"), link);
  }
}

}  // namespace
}  // namespace talvorn
