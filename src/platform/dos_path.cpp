#include "platform/dos_path.h"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <vector>

#include "platform/host_text.h"
#include "platform/os/os.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Only the 26 plain letters name drives; an accented letter is no drive.
int DriveIndex(char letter) {
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  return -1;
}

// `upper` is already upper-cased.
bool SameIgnoringCase(std::string_view name, std::string_view upper) {
  if (name.size() != upper.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (UpperCaseCp437(name[i]) != upper[i]) return false;
  }
  return true;
}

#ifdef _WIN32
// A letter's real drive: its root.
fs::path RealDrive(size_t index) { return fs::path(std::string{static_cast<char>('A' + index), ':', '\\'}); }
#endif

bool EntryExists(const fs::path& path) { return os::InfoOfPath(path, os::Follow::kNoLink).has_value(); }

// The entry of `dir` that `component` names. An entry of exactly that spelling wins, then
// the upper-case spelling (DOS stores names that way), then, of the entries that differ
// only in case, the first in byte order so that the choice does not depend on the order
// the directory lists them in. None when nothing matches.
std::optional<std::string> FindEntry(const fs::path& dir, const std::string& component) {
  if (EntryExists(dir / component)) return component;
  const std::string upper = UpperCaseCp437(component);
  if (upper != component && EntryExists(dir / upper)) return upper;

  std::optional<std::string> found;
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    std::string name = HostText(it->path().filename());
    if (!SameIgnoringCase(name, upper)) continue;
    if (!found || name < *found) found = std::move(name);
  }
  return found;
}

}  // namespace

void DriveMap::Map(char letter, std::filesystem::path host_dir) {
  const int index = DriveIndex(letter);
  if (index < 0) return;
  drives_[static_cast<size_t>(index)] = std::move(host_dir);
}

std::optional<std::filesystem::path> DriveMap::Mapped(char letter) const {
  const int index = DriveIndex(letter);
  if (index < 0) return std::nullopt;
  return drives_[static_cast<size_t>(index)];
}

std::optional<std::filesystem::path> DriveMap::HostDir(char letter) const {
#ifdef _WIN32
  const int index = DriveIndex(letter);
  if (index < 0) return std::nullopt;
  const std::optional<fs::path>& dir = drives_[static_cast<size_t>(index)];
  return dir ? *dir : RealDrive(static_cast<size_t>(index));
#else
  return Mapped(letter);
#endif
}

std::vector<std::filesystem::path> DriveMap::HostDirs() const {
  std::vector<std::filesystem::path> dirs;
  for (size_t index = 0; index < drives_.size(); ++index) {
    if (drives_[index]) {
      dirs.push_back(*drives_[index]);
    } else {
#ifdef _WIN32
      dirs.push_back(RealDrive(index));
#endif
    }
  }
  return dirs;
}

std::optional<char> DriveLetterOf(std::string_view dos_name) {
  if (dos_name.size() < 2 || dos_name[1] != ':' || DriveIndex(dos_name[0]) < 0) return std::nullopt;
  return static_cast<char>('A' + DriveIndex(dos_name[0]));
}

DosNameParts SplitDosName(std::string_view dos_name) {
  const size_t split = dos_name.find_last_of("\\/:") + 1;  // 0 for none
  return {dos_name.substr(0, split), dos_name.substr(split)};
}

namespace {

std::vector<std::string> Components(std::string_view rest) {
  std::vector<std::string> components;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    if (end > start) components.emplace_back(rest.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

// `rest` below `base`, each component found as DOS finds it. ".." never climbs above
// `base` or the root, as under DOS, where the root's parent is the root, unless
// `may_leave_base` (a host path relative to the current directory).
fs::path ResolveBelow(fs::path base, std::string_view rest, bool may_leave_base) {
  const std::vector<std::string> components = Components(rest);
  const bool trailing_separator = !rest.empty() && IsSeparator(rest.back()) && !components.empty();
  fs::path result = std::move(base);
  size_t depth = 0;
  bool missing = false;  // once a component is missing, everything below it is too
  for (const std::string& component : components) {
    if (component == ".") continue;
    if (component == "..") {
      if (depth > 0) {
        --depth;
      } else if (!may_leave_base || result == result.root_path()) {
        continue;
      }
      result = result.parent_path();
      missing = !EntryExists(result);
      continue;
    }
    std::optional<std::string> entry;
    if (!missing) entry = FindEntry(result, component);
    if (entry) {
      result /= *entry;
    } else {
      missing = true;
      result /= UpperCaseCp437(component);
    }
    ++depth;
  }
  if (trailing_separator && depth > 0) result /= "";
  return result;
}

}  // namespace

BoardBase BoardBaseOf(std::string_view wildcat_dir) {
  BoardBase base;
  if (const auto letter = DriveLetterOf(wildcat_dir)) {
    base.drive = *letter;
    wildcat_dir.remove_prefix(2);
  }
  // The directory is spelled from the root whether or not it starts with a separator:
  // the BBS starts in it from the root.
  for (const std::string& component : Components(wildcat_dir)) base.directory += component + "\\";
  return base;
}

std::string OnBoard(const BoardBase& base, std::string_view dos_name) {
  if (dos_name.empty() || DriveLetterOf(dos_name)) return std::string(dos_name);
  std::string name{base.drive, ':', '\\'};
  if (!IsSeparator(dos_name.front())) name += base.directory;
  name += dos_name;
  return name;
}

std::optional<std::filesystem::path> ResolveDosPath(const DriveMap& drives, std::string_view dos_name,
                                                    const BoardBase& base) {
  // DOS hands names over as zero-terminated strings; a NUL inside a name cannot name any
  // file here, and cutting the name at it could name a different one.
  if (dos_name.empty() || dos_name.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string on_board = OnBoard(base, dos_name);
  const auto letter = DriveLetterOf(on_board);
  const auto host_dir = letter ? drives.HostDir(*letter) : std::nullopt;
  if (!host_dir) return std::nullopt;
  return ResolveBelow(host_dir->empty() ? fs::path(".") : *host_dir, std::string_view(on_board).substr(2),
                      /*may_leave_base=*/false);
}

std::optional<std::filesystem::path> ResolveHostPath(std::string_view host_name) {
  if (host_name.find('\0') != std::string_view::npos) return std::nullopt;
  if (!host_name.empty() && IsSeparator(host_name.front())) return ResolveBelow("/", host_name, false);
#ifdef _WIN32
  // From a drive's root, as Windows spells a full path.
  if (host_name.size() >= 3 && DriveLetterOf(host_name) && IsSeparator(host_name[2])) {
    return ResolveBelow(std::string(host_name.substr(0, 3)), host_name.substr(3), false);
  }
#endif
  std::error_code error;
  fs::path base = fs::current_path(error);
  if (error) base = ".";
  return ResolveBelow(std::move(base), host_name, /*may_leave_base=*/true);
}

namespace {

constexpr unsigned char UpperOf(unsigned char byte) {
  if (byte >= 'a' && byte <= 'z') return static_cast<unsigned char>(byte - 'a' + 'A');
  unsigned char upper = byte;
  switch (byte) {
    case 0x81: upper = 0x9A; break;  // u umlaut
    case 0x82: upper = 0x90; break;  // e acute
    case 0x83: upper = 'A'; break;   // a circumflex
    case 0x84: upper = 0x8E; break;  // a umlaut
    case 0x85: upper = 'A'; break;   // a grave
    case 0x86: upper = 0x8F; break;  // a ring
    case 0x87: upper = 0x80; break;  // c cedilla
    case 0x88: upper = 'E'; break;   // e circumflex
    case 0x89: upper = 'E'; break;   // e umlaut
    case 0x8A: upper = 'E'; break;   // e grave
    case 0x8B: upper = 'I'; break;   // i umlaut
    case 0x8C: upper = 'I'; break;   // i circumflex
    case 0x8D: upper = 'I'; break;   // i grave
    case 0x91: upper = 0x92; break;  // ae
    case 0x93: upper = 'O'; break;   // o circumflex
    case 0x94: upper = 0x99; break;  // o umlaut
    case 0x95: upper = 'O'; break;   // o grave
    case 0x96: upper = 'U'; break;   // u circumflex
    case 0x97: upper = 'U'; break;   // u grave
    case 0x98: upper = 'Y'; break;   // y umlaut
    case 0xA0: upper = 'A'; break;   // a acute
    case 0xA1: upper = 'I'; break;   // i acute
    case 0xA2: upper = 'O'; break;   // o acute
    case 0xA3: upper = 'U'; break;   // u acute
    case 0xA4: upper = 0xA5; break;  // n tilde
    default: break;
  }
  return upper;
}


// Names are upper-cased by the thousand while a run holds the board.
constexpr std::array<unsigned char, 256> kUpperCase = [] {
  std::array<unsigned char, 256> table{};
  for (size_t byte = 0; byte < table.size(); ++byte) table[byte] = UpperOf(static_cast<unsigned char>(byte));
  return table;
}();

}  // namespace

char UpperCaseCp437(char c) { return static_cast<char>(kUpperCase[static_cast<unsigned char>(c)]); }

std::string UpperCaseCp437(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(kUpperCase[static_cast<unsigned char>(c)]);
  return result;
}

size_t DosNameHash::operator()(std::string_view name) const {
  // FNV-1a over the upper-case bytes.
  uint64_t hash = 14695981039346656037ULL;
  for (const char c : name) {
    hash ^= kUpperCase[static_cast<unsigned char>(c)];
    hash *= 1099511628211ULL;
  }
  return static_cast<size_t>(hash);
}

bool DosNameEqual::operator()(std::string_view a, std::string_view b) const {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (kUpperCase[static_cast<unsigned char>(a[i])] != kUpperCase[static_cast<unsigned char>(b[i])]) return false;
  }
  return true;
}

}  // namespace talvorn
