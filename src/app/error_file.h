#pragma once
// TALVORN.ERR, the file every front end keeps its problems in: each appended as it
// comes, after the run's header block.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_files.h"
#include "platform/system.h"

namespace talvorn {

class ErrorFile {
 public:
  // Appends `message` to `name` (nothing when the name is empty), the header block
  // (banner and `today`) before this run's first. An existing file that will not open is
  // an unexpected failure, so that its reports are kept.
  void Append(DosFiles& files, const std::string& name, DosDate today, std::string_view message);

  // Where the file lies on this machine, when this run wrote to it: said once the
  // screen is given back, since it is in the current directory, not beside the program.
  std::optional<std::string> Written(const DosFiles& files, const std::string& name) const;
  // What this run appended, in order.
  const std::vector<std::string>& messages() const { return messages_; }

 private:
  bool header_pending_ = true;
  std::vector<std::string> messages_;
};

}  // namespace talvorn
