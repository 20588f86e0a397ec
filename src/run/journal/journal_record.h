#pragma once
// The journal's format: its lines as written and read back, each sealed by a checksum
// chained over every line before it, and the record they make. For the journal's own
// rooms only.
#include <cstdint>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/content_hash.h"
#include "platform/dos_files.h"

namespace talvorn::journal {

// Format 3 knows files by content alone; format 2 (by times as well) is still read.
inline constexpr std::string_view kHeader = "TALVORN JOURNAL 3";
inline constexpr std::string_view kHeaderV2 = "TALVORN JOURNAL 2";

size_t NameStart(std::string_view dos_name);
std::string DirectoryOf(std::string_view dos_name);
// A name within a directory, for flushing the directory itself (a flush is of the
// directory that holds a name).
std::string NameIn(std::string directory);

// A file of the board the run may move, as it was before the run.
struct Original {
  std::string name;      // as the run named it
  std::string spelling;  // its directory entry, in its own letter case
  uint64_t size = 0;
  uint64_t partial = 0;  // the fingerprint's hash of head and tail
  std::optional<ContentHash> full;  // where another file of the run could look the same
  std::vector<std::string> route;  // the names the run gives it, in order

  // Where it goes back to.
  std::string Home() const {
    if (spelling.empty()) return name;
    return name.substr(0, NameStart(name)) + spelling;
  }
};

// A file the run wrote, as its last writer closed it.
struct WrittenFile {
  uint64_t size = 0;
  ContentHash hash;
  std::string name;
};

// What the run left under one of its names at the commit: a file it wrote, or an
// original (by its place in the journal).
struct LeftFile {
  std::string name;
  std::optional<WrittenFile> written;
  std::optional<size_t> original;
};

// A journal as read back.
struct JournalRecord {
  std::string file;  // the journal's own name
  std::string why_untrusted;  // empty when it proved itself
  int version = 3;
  uint64_t run_id = 0;
  uint64_t sequence = 0;
  int64_t begun_ns = 0;
  std::string aside;
  std::vector<std::string> aside_dirs;
  std::vector<Original> originals;
  struct Made {
    std::string name;
    bool temporary = false;  // a name a step creates a file under (never one the board reads)
  };
  std::vector<Made> made;
  std::vector<WrittenFile> written;
  std::vector<LeftFile> left;
  bool ready = false;      // its first part, written whole before any change, is all there
  bool committed = false;
  bool undoing = false;    // an undo began: it is finished, never checked again
  bool last_line_damaged = false;
  std::optional<uint64_t> left_count;  // as the commit line gives it
};

std::string Hex(uint64_t value);
// Names go into the journal with the bytes that would break a line or a field escaped.
void AppendEncoded(std::string& out, std::string_view name);

template <typename Integer>
std::optional<Integer> Number(std::string_view text, int base = 10) {
  Integer value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The checksum the first line after the header chains on.
uint64_t FirstSum(int version);
// Each line carries a checksum chained over every line before it: a line changed, left
// out or added by hand breaks the chain.
std::string Sealed(std::string_view content, uint64_t& sum);
// The content of one line, or none when it is not one of ours.
std::optional<std::string_view> Unsealed(std::string_view line, uint64_t& sum, int version);

// "<key> <size> <hash>\t<name>"
std::string WrittenLine(std::string_view key, uint64_t size, const ContentHash& hash, std::string_view name);
// Reads one content line into `record`; false when it says something no journal says.
bool ReadJournalLine(std::string_view text, JournalRecord& record);

// The checksum the next line of a journal chains on.
uint64_t LastSum(DosFiles& files, const std::string& journal, int version);
// Appends one sealed line through a writer of its own, flushed.
void FlushLine(DosFiles& files, const std::string& journal, std::string_view content, uint64_t& sum);

}  // namespace talvorn::journal
