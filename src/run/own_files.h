#pragma once
// Where the program's own files are: TALVORN.CFG and TALVORN.LOG beside the program, in
// the directory of the path it was started by, or the configuration that --config names
// with TALVORN.LOG beside it (an installed program's directory is no place for either).
#include <filesystem>
#include <string>

namespace talvorn {

// TALVORN.ERR, in the current directory.
inline constexpr const char* kErrorFileName = "talvorn.err";

struct OwnFiles {
  std::string configuration;  // names opened through the file seam
  std::string log;
  bool named = false;  // by --config, so not looked for beside the program
};

// `configuration` is the file --config names, or empty.
OwnFiles FindOwnFiles(const std::filesystem::path& program_path, const std::string& configuration);

}  // namespace talvorn
