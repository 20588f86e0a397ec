// make_sample_board: writes a sample Wildcat! board for the demo and for trying the
// program by hand, and prints the directory holding its TALVORN.CFG.
#include <charconv>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "sample_board.h"

namespace {

constexpr const char* kUsage =
    "usage: make_sample_board <dir> [--conferences N] [--users N] [--levels N] [--seed N]\n"
    "                         [--sort] [--no-log] [--gomail]\n"
    "Writes a sample Wildcat! board into <dir> (which must be missing or empty), with <dir>\n"
    "standing for drive C:, and prints the directory holding its TALVORN.CFG.\n"
    "Defaults: 60 conferences, 300 users, 8 security levels, seed 1.\n";

std::optional<int64_t> ParseNumber(std::string_view text, int64_t low, int64_t high) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
  return value;
}

int Fail(const std::string& message) {
  std::cerr << "make_sample_board: " << message << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  talvorn::sample::BoardDescription layout;
  layout.describe_users = false;  // only the files are wanted here
  std::optional<std::filesystem::path> dir;

  struct NumberOption {
    std::string_view name;
    int64_t low;
    int64_t high;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--sort") {
      layout.sort = true;
    } else if (arg == "--no-log") {
      layout.log = false;
    } else if (arg == "--gomail") {
      layout.use_gomail = true;
    } else if (arg == "--conferences" || arg == "--users" || arg == "--levels" || arg == "--seed") {
      if (i + 1 >= argc) return Fail(std::string(arg) + " needs a number");
      const std::string_view text = argv[++i];
      const NumberOption option = arg == "--conferences" ? NumberOption{arg, 0, 1000}
                                  : arg == "--users"     ? NumberOption{arg, 0, 1000000}
                                  : arg == "--levels"    ? NumberOption{arg, 0, 1000}
                                                         : NumberOption{arg, 0, UINT32_MAX};
      const auto value = ParseNumber(text, option.low, option.high);
      if (!value) {
        return Fail(std::string(arg) + " wants a whole number from " + std::to_string(option.low) + " to " +
                    std::to_string(option.high) + ", not \"" + std::string(text) + "\"");
      }
      if (arg == "--conferences") layout.conferences = static_cast<int>(*value);
      if (arg == "--users") layout.users = static_cast<int>(*value);
      if (arg == "--levels") layout.security_levels = static_cast<int>(*value);
      if (arg == "--seed") layout.seed = static_cast<uint32_t>(*value);
    } else if (arg.starts_with("-")) {
      return Fail("unknown option " + std::string(arg));
    } else if (dir) {
      return Fail("more than one directory given");
    } else {
      dir = std::filesystem::path(arg);
    }
  }
  if (!dir) return Fail("no directory given");

  // Never write over something that is already there: the directory might be a real board.
  std::error_code error;
  if (std::filesystem::exists(*dir, error)) {
    if (!std::filesystem::is_directory(*dir, error)) return Fail(dir->string() + " exists and is not a directory");
    if (!std::filesystem::is_empty(*dir, error)) return Fail(dir->string() + " is not empty");
  }

  try {
    const auto board = talvorn::sample::MakeSampleBoard(*dir, layout);
    std::cout << board.program_dir.string() << "\n";
  } catch (const std::exception& failure) {
    std::cerr << "make_sample_board: " << failure.what() << "\n";
    return 1;
  }
  return 0;
}
