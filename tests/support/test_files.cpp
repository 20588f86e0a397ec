/*
 * Gives a test a directory of its own and moves whole files to and from strings. Binary mode on
 * both sides keeps CR LF pairs and other bytes exactly as they are.
 */
#include "support/test_files.h"

#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace talvorn::testing {

TempDir::TempDir() {
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("talvorn-test-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    // False means the name is already taken, so another number is drawn; other failures throw and
    // end the loop.
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  // Removal errors land here, because an exception leaving a destructor would end the whole test
  // program.
  std::error_code ignored;
  // Tests make files read-only; give the owner write permission back so removal works.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadText(const std::filesystem::path& path) {
  // A file that cannot be opened reads as an empty string, just like an empty file.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace talvorn::testing
