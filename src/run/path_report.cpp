/*
 * Resolves a DOS name to its host path and, when the wanted file or directory is not there, finds
 * the first reason why. Both report functions resolve the name, test for the thing itself, and
 * only on a miss walk the directories above it from the drive down. An empty problem marks
 * success, so a failing path has to set one.
 */
#include "run/path_report.h"

namespace talvorn {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string HostText(const DosFiles& files, std::string_view dos_name) {
  const auto host = files.Resolve(dos_name);
  // A name that does not resolve is shown in its DOS spelling, so a message still names something.
  return host ? host->string() : std::string(dos_name);
}

// The first directory on the way to `dos_name` that is missing, as a problem; empty when
// every directory above the last component is there.
std::string MissingDirectoryOnTheWay(const DosFiles& files, std::string_view dos_name) {
  size_t first = 0;
  if (const auto letter = DriveLetterOf(dos_name)) {
    const std::string drive_root = std::string(1, *letter) + ":\\";
    if (!files.DirectoryExists(drive_root)) {
      return "the directory of drive " + std::string(1, *letter) + ": (" + HostText(files, drive_root) +
             ") does not exist";
    }
    first = 2;
  }
  for (size_t i = first; i < dos_name.size(); ++i) {
    // A separator that opens the name or follows the drive ends no directory name: "C:\WC30\A.DAT"
    // has only "C:\WC30\" tested here.
    if (!IsSeparator(dos_name[i]) || i == 0 || (first == 2 && i == 2)) continue;
    const std::string_view prefix = dos_name.substr(0, i + 1);
    if (files.DirectoryExists(prefix)) continue;
    const std::string host = HostText(files, prefix);
    return files.FileExists(dos_name.substr(0, i)) ? host + " is a file, not a directory"
                                                   : "directory " + host + " does not exist";
  }
  return {};
}

PathReport Unresolved(std::string_view dos_name) {
  PathReport report;
  report.dos_name = dos_name;
  if (const auto letter = DriveLetterOf(dos_name)) {
    report.problem = "drive " + std::string(1, *letter) + ": is not mapped (no DRIVE line for it in TALVORN.CFG)";
  } else {
    report.problem = "not a name this machine can use";
  }
  return report;
}

}  // namespace

std::string PathReport::Text() const {
  std::string text = dos_name;
  if (host) text += " -> " + host->string();
  if (!problem.empty()) text += ": " + problem;
  return text;
}

PathReport ReportFile(const DosFiles& files, std::string_view dos_name) {
  // Stopped before Resolve, while ReportDirectory passes an empty name on.
  if (dos_name.empty()) {
    PathReport report;
    report.problem = "no file name given";
    return report;
  }
  const auto host = files.Resolve(dos_name);
  if (!host) return Unresolved(dos_name);
  PathReport report{std::string(dos_name), host, {}};
  if (files.FileExists(dos_name)) return report;
  // Parents come first, so "no such file" is said only once the walk has found none missing.
  report.problem = MissingDirectoryOnTheWay(files, dos_name);
  if (!report.problem.empty()) return report;
  if (files.DirectoryExists(dos_name)) {
    report.problem = "is a directory, not a file";
  } else {
    report.problem = "no such file in " + host->parent_path().string();
  }
  return report;
}

PathReport ReportDirectory(const DosFiles& files, std::string_view dos_dir) {
  const auto host = files.Resolve(dos_dir);
  if (!host) return Unresolved(dos_dir);
  PathReport report{std::string(dos_dir), host, {}};
  if (files.DirectoryExists(dos_dir)) return report;
  // With a closing separator, as in "C:\WC30\", the walk tests the directory itself and gives the
  // reason.
  report.problem = MissingDirectoryOnTheWay(files, dos_dir);
  if (!report.problem.empty()) return report;
  report.problem = files.FileExists(dos_dir) ? "is a file, not a directory" : "does not exist";
  return report;
}

}  // namespace talvorn
