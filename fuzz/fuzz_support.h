#pragma once
// What the fuzz targets share: a broken invariant that aborts with a readable message
// (libFuzzer then keeps the input as a crash file), a scratch directory for the files a
// target writes, a conference list carrying every kind of edit, and the lookup the
// mail files' rules must agree with, written as a plain walk of that list.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/conference_list.h"
#include "platform/dos_files.h"
#include "screen/keys.h"

namespace talvorn::fuzz {

[[noreturn]] void Fail(const char* condition, const char* file, int line, const std::string& detail);

#define FUZZ_CHECK(condition, detail)                                         \
  do {                                                                        \
    if (!(condition)) ::talvorn::fuzz::Fail(#condition, __FILE__, __LINE__, (detail)); \
  } while (0)

// A directory of this process's own, made on first use under the temporary directory
// (TMPDIR; `make fuzz` points it at a memory file system) and removed at exit.
const std::filesystem::path& ScratchDir();

// Every file of a directory tree but the board's lock, by path relative to `root`.
using Snapshot = std::vector<std::pair<std::string, std::string>>;
Snapshot TakeSnapshot(const std::filesystem::path& root);
// The first difference between two snapshots, empty when they agree.
std::string SnapshotDifference(const Snapshot& before, const Snapshot& after);

// `to` made a copy of the tree `from`. libFuzzer's timer signal can interrupt a copy
// (copy_file_range gives EINTR), which is the harness's, not a finding: it copies again.
void CopyTree(const std::filesystem::path& from, const std::filesystem::path& to);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// `count` conferences numbered 0 to count - 1, with deletions, clearings and a block of
// conferences moved to the front, as the editor would leave them.
ConferenceList EditedList(int count);

// NewNumber of the conference with this old number when it is neither deleted nor
// cleared: a walk from the head with a counter, as the rule is stated.
std::optional<uint16_t> WalkNewNumber(const ConferenceList& list, uint32_t old_number);

// A DOS text file's lines as a DOS reader sees them: a Ctrl-Z ends the text, a line ends
// at LF (a CR right before the LF belongs to the line end), and a last line without a
// line end is still a line.
std::vector<std::string> DosLines(std::string_view bytes);

// File access that never leaves `root`: a name that resolves elsewhere on the host is
// a name that does not exist, so arbitrary input cannot make a target read the host's
// files (some of them, such as a kernel log, would block a read for ever).
class ConfinedFiles : public DosFiles {
 public:
  explicit ConfinedFiles(std::filesystem::path root) : root_(std::move(root)) {}
  std::optional<std::filesystem::path> Resolve(std::string_view dos_name) const override;

 private:
  std::filesystem::path root_;
};

// Keys enough for any number of error windows: Enter does nothing in the editor.
std::vector<KeyWord> EnterKeys(size_t count);

}  // namespace talvorn::fuzz
