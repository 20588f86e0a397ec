#include "run/own_files.h"

#include <system_error>

#include "platform/system.h"

namespace talvorn {

OwnFiles FindOwnFiles(const std::filesystem::path& program_path, const std::string& configuration) {
  if (configuration.empty()) {
    return {FileBesideProgram(program_path, kConfigurationFileName), FileBesideProgram(program_path, kLogFileName),
            false};
  }
  // Made absolute at once: a relative name such as "c:board.cfg" must not be taken for a
  // DOS drive, and the log's directory must not change with the current one.
  std::error_code error;
  std::filesystem::path file = std::filesystem::absolute(configuration, error);
  if (error) file = configuration;
  file = file.lexically_normal();
  return {file.string(), FileBesideProgram(file, kLogFileName), true};
}

}  // namespace talvorn
