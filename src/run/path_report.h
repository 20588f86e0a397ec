#pragma once
// Where a DOS name leads on this machine, and when it leads nowhere, why: an unmapped
// drive or a missing directory says more than "Directory INVALID!".
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_files.h"

namespace talvorn {

struct PathReport {
  std::string dos_name;
  std::optional<std::filesystem::path> host;  // none: the name does not resolve
  std::string problem;                        // empty: found as what was looked for

  bool found() const { return problem.empty(); }
  // "C:\WC30\MAKEWILD.DAT -> /srv/c/WC30/MAKEWILD.DAT", then ": " and the problem if any.
  std::string Text() const;
};

// `dos_name` looked for as a regular file.
PathReport ReportFile(const DosFiles& files, std::string_view dos_name);
// `dos_dir` looked for as a directory (the empty name is the current directory).
PathReport ReportDirectory(const DosFiles& files, std::string_view dos_dir);

}  // namespace talvorn
