/*
 * Supplies the fuzz targets with host files to work on, test data, and independent models to
 * compare results with. A target writes its input below the scratch directory, runs the program's
 * code through a file layer confined to a root, then compares the bytes left behind by reading
 * them back or by snapshot. The edited conference list and the walk over it belong together: the
 * walk derives each new number from list order and flags alone. A broken expectation ends the
 * process.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace talvorn::fuzz {
namespace {

namespace fs = std::filesystem;

struct Scratch {
  Scratch() {
    path = fs::temp_directory_path() / ("talvorn-fuzz-" + std::to_string(::getpid()));
    // A killed process skips its destructor, so a reused process id may find old files here.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Scratch() {
    // The error code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

}  // namespace

void Fail(const char* condition, const char* file, int line, const std::string& detail) {
  std::fprintf(stderr, "\n%s:%d: invariant broken: %s\n%s\n", file, line, condition, detail.c_str());
  std::abort();
}

const fs::path& ScratchDir() {
  static const Scratch scratch;
  return scratch.path;
}

void CopyTree(const fs::path& from, const fs::path& to) {
  for (int attempt = 1;; ++attempt) {
    // Each attempt starts from nothing, so a half-made copy cannot mix with the next one.
    fs::remove_all(to);
    std::error_code error;
    fs::copy(from, to, fs::copy_options::recursive, error);
    if (!error) return;
    if (error != std::errc::interrupted || attempt == 100) throw fs::filesystem_error("cannot copy", from, to, error);
  }
}

Snapshot TakeSnapshot(const fs::path& root) {
  Snapshot files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // The board's lock is Talvorn's own bookkeeping, no file of the board's.
    if (!entry.is_regular_file() || entry.path().filename() == "TALVORN.LCK") continue;
    files.emplace_back(fs::relative(entry.path(), root).string(), ReadFile(entry.path()));
  }
  // Directory iteration has no fixed order; sorting makes the reported difference repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

std::string SnapshotDifference(const Snapshot& before, const Snapshot& after) {
  std::map<std::string, const std::string*> old_files;
  for (const auto& [name, bytes] : before) old_files[name] = &bytes;
  for (const auto& [name, bytes] : after) {
    const auto it = old_files.find(name);
    if (it == old_files.end()) return "new file " + name;
    if (*it->second != bytes) return "changed " + name;
    // Matched names are erased, so whatever remains at the end exists only in the old snapshot.
    old_files.erase(it);
  }
  if (!old_files.empty()) return "gone " + old_files.begin()->first;
  return {};
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

ConferenceList EditedList(int count) {
  ConferenceList list;
  std::vector<ConferenceRef> moved;
  for (int n = 0; n < count; ++n) {
    ConferenceEntry entry;
    entry.Name = "Conference " + std::to_string(n);
    entry.MessagePath = "C:\\WC30\\MSGS\\";
    entry.OldNumber = static_cast<uint16_t>(n);
    entry.Deleted = n % 7 == 3;
    entry.Cleared = !entry.Deleted && n % 11 == 5;
    list.push_back(std::move(entry));
    if (!list.back().Deleted && !list.back().Cleared && n % 13 == 8) moved.push_back(std::prev(list.end()));
  }
  // Tagged conferences inserted in front of the first, in tagging order.
  for (auto it = moved.rbegin(); it != moved.rend(); ++it) list.splice(list.begin(), list, *it);
  return list;
}

std::optional<uint16_t> WalkNewNumber(const ConferenceList& list, uint32_t old_number) {
  uint16_t counter = 0;
  for (const ConferenceEntry& entry : list) {
    if (entry.Deleted) continue;
    // A cleared conference still takes up a number but is never found by its old one. In that list
    // 4 becomes 5, cleared 5 uses up 6, and 6 becomes 7.
    if (!entry.Cleared && entry.OldNumber == old_number) return counter;
    ++counter;
  }
  return std::nullopt;
}

std::vector<std::string> DosLines(std::string_view bytes) {
  const std::string_view text = bytes.substr(0, bytes.find('\x1A'));
  std::vector<std::string> lines;
  size_t start = 0;
  // Text that ends in LF yields no extra empty line; a CR at the very end without LF stays in its
  // line.
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

std::optional<fs::path> ConfinedFiles::Resolve(std::string_view dos_name) const {
  std::optional<fs::path> path = DosFiles::Resolve(dos_name);
  if (!path) return std::nullopt;
  const fs::path normal = path->lexically_normal();
  // Dot-dot parts are folded first, then whole path components are compared, so a sibling
  // directory whose name merely begins like the root's does not match.
  const auto [root_end, unused] = std::mismatch(root_.begin(), root_.end(), normal.begin(), normal.end());
  (void)unused;
  if (root_end != root_.end()) return std::nullopt;
  return path;
}

std::vector<KeyWord> EnterKeys(size_t count) { return std::vector<KeyWord>(count, kKeyEnter); }

}  // namespace talvorn::fuzz
