#pragma once
// Processing as a whole, before and after: the plan lists every name the processing
// steps will open, create, rename or erase, in the order they use them and spelt as they
// spell them; the check walks the plan before the first change, so a run that would stop
// half-way stops before it starts.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "driver/run_state.h"

namespace talvorn {

// How a step uses a name.
enum class FileUse {
  kRead,        // opened for reading as text
  kOpen,        // opened as a data file (read and write): read, or rewritten in place
  kCreate,      // created, an existing file of that name truncated
  kAppend,      // appended to, or created when missing
  kRenameFrom,  // given another name when present (ReplaceFile's source)
  kRenameTo,    // erased when present, then given to another file (ReplaceFile's target)
  kErase,       // erased when present
  kDirectory,   // a directory whose files are renamed or erased
};

struct PlannedFile {
  const char* step = "";  // the operation that uses the name, e.g. "RewriteConfDesc"
  FileUse use = FileUse::kRead;
  std::string name;       // as the step spells it
  std::string reported;   // as the step's "Error opening: " report names it, when not as `name`
  uint64_t bytes = 0;     // room a created or appended file needs at most
  // An opened file: the bytes the step reads whatever the file holds (its first record).
  uint64_t least_bytes = 0;
  // For a temporary name: the name whose contents it holds until the step's last
  // rename. A file left under it after a failure needs saying.
  std::string temporary_for;

  const std::string& ReportedName() const { return reported.empty() ? name : reported; }
};

using RunPlan = std::vector<PlannedFile>;

// The plan of a processing run for the state as the editor left it. Only reads: list
// files are read for the files they name, and the sources of rebuilt files are measured.
RunPlan PlanProcessing(RunState& state);

// Whether the running user may create, rename and erase entries in a host directory.
using DirectoryProbe = std::function<bool(const std::filesystem::path&)>;
bool HostDirectoryWritable(const std::filesystem::path& directory);

// Walks the plan in order and reports the first problem as the step that would meet it
// reports it: a fatal "Error opening: " + the name for a file that will not open, a name
// that cannot be written, renamed or erased, or a directory that is missing or closed to
// us; the run-time read error (UnexpectedFailure) for a file shorter than the record its
// step must read; a fatal "Insufficient disk space for: " + the name for a file that
// does not fit beside the others bound for the same file system. Returns when everything
// is in order.
void CheckPlan(RunState& state, const RunPlan& plan, const DirectoryProbe& writable = HostDirectoryWritable);

// Checks, before the first file is changed, everything the processing steps will need.
void PreflightCheck(RunState& state);

// After processing failed part-way: makes a non-fatal report for every file that is
// left under a temporary name (a moved conference's message file, or a rewritten file
// whose real name is gone), so the failure box is not the only word on it. Never throws.
void ReportFilesLeftUnderTemporaryNames(RunState& state);

}  // namespace talvorn
