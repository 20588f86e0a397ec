// make_sample_board: writes a sample Wildcat! board for the demo and for trying the
// program by hand, and prints the directory holding its TALVORN.CFG.
#include <CLI/CLI.hpp>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "sample_board.h"

namespace {

constexpr const char* kDescription =
    "Writes a sample Wildcat! board into DIR (which must be missing or empty), with DIR\n"
    "standing for drive C:, and prints the directory holding its TALVORN.CFG.";

int Fail(const std::string& message) {
  std::cerr << "make_sample_board: " << message << "\nRun with --help for more information.\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  talvorn::sample::BoardDescription layout;
  layout.describe_users = false;  // only the files are wanted here
  std::filesystem::path dir;
  bool no_log = false;

  CLI::App app(kDescription, "make_sample_board");
  app.add_option("dir", dir, "Directory to write the board into")->required();
  app.add_option("--conferences", layout.conferences, "Conferences (default 60)")
      ->check(CLI::Range(0, 1000));
  app.add_option("--users", layout.users, "User records (default 300)")->check(CLI::Range(0, 1000000));
  app.add_option("--levels", layout.security_levels, "Security levels (default 8)")->check(CLI::Range(0, 1000));
  app.add_option("--seed", layout.seed, "Seed of the varied data (default 1)");
  app.add_flag("--sort", layout.sort, "Put SORT in TALVORN.CFG");
  app.add_flag("--no-log", no_log, "Leave LOG out of TALVORN.CFG");
  app.add_flag("--gomail", layout.use_gomail, "Name GOMAIL in TALVORN.CFG instead of WILDMAIL");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& stop) {
    if (stop.get_exit_code() == 0) return app.exit(stop);
    return Fail(stop.what());
  }
  if (no_log) layout.log = false;

  // Never write over something that is already there: the directory might be a real board.
  std::error_code error;
  if (std::filesystem::exists(dir, error)) {
    if (!std::filesystem::is_directory(dir, error)) return Fail(dir.string() + " exists and is not a directory");
    if (!std::filesystem::is_empty(dir, error)) return Fail(dir.string() + " is not empty");
  }

  try {
    const auto board = talvorn::sample::MakeSampleBoard(dir, layout);
    std::cout << board.program_dir.string() << "\n";
  } catch (const std::exception& failure) {
    std::cerr << "make_sample_board: " << failure.what() << "\n";
    return 1;
  }
  return 0;
}
