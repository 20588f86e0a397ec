#pragma once
// Where the program's own files are: TALVORN.CFG and TALVORN.LOG beside the program, in
// the directory of the path it was started by, or the configuration that --config names
// with TALVORN.LOG beside it (an installed program's directory is no place for either).
#include <filesystem>
#include <string>
#include <vector>

#include "model/own_file_names.h"

namespace talvorn {

struct OwnFiles {
  std::string configuration;  // names opened through the file seam
  std::string log;
  bool named = false;  // by --config, so not looked for beside the program

  // With the error file the run writes: the files no run may take for the board's
  // (DosFiles::SetBoard, the plan's check).
  std::vector<std::string> Names(const std::string& error_file = kErrorFileName) const {
    return {configuration, log, error_file};
  }
};

// `configuration` is the file --config names, or empty.
OwnFiles FindOwnFiles(const std::filesystem::path& program_path, const std::string& configuration);

}  // namespace talvorn
