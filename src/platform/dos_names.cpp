/*
 * Turns a DOS name into a place on the host and tells whether that place lies within the mapped
 * drives. A name is first sorted into host path or DOS name, then located: through the held
 * directories during a hold, otherwise by resolving it whole. Resolving, containment and attribute
 * questions work from that location while directories are held. A generation counter ties the
 * caches together: a change to the drives, the board, the own files or the held lists must call
 * Changed, after which remembered names and the old containment check are no longer used.
 */
#include "platform/dos_names.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/host_text.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Whether an entry is a symbolic link: as its directory's listing said, or, where the
// file system does not say, as asked once.
bool IsLink(os::Handle dir, HeldDirectory::Entry& entry) {
  EntryFacts& facts = entry.second;
  if (facts.type == os::Kind::kUnknown) {
    const std::optional<os::FileInfo> info = os::InfoAt(dir, entry.first.c_str(), os::Follow::kNoLink);
    if (!info) return false;
    facts.type = info->kind;
    // What was asked of a link describes the link itself, while `attributes` stands for the file
    // it leads to. For any other entry the two are the same, so the answer is kept and
    // AttributesOf need not ask again.
    if (info->kind != os::Kind::kLink) facts.attributes = info;
  }
  return facts.type == os::Kind::kLink;
}

}  // namespace

DosNames::DosNames() = default;
DosNames::DosNames(DriveMap drives) : drives_(std::move(drives)) {}
DosNames::~DosNames() = default;

void DosNames::HoldDirectories() {
  if (hold_depth_++ == 0) {
    held_ = std::make_unique<HeldDirectories>();
    written_.clear();
  }
  Changed();
}

void DosNames::LookAgain() {
  if (held_) held_ = std::make_unique<HeldDirectories>();
  written_.clear();
  // The remembered locations still point into the directories just replaced; moving the generation
  // on keeps Locate from handing them out.
  Changed();
}

void DosNames::ReleaseDirectories() {
  // Only the step from 1 to 0 lets the directories go; an inner hold that ends just lowers the
  // count.
  if (hold_depth_ > 0 && --hold_depth_ == 0) {
    held_.reset();
    written_.clear();
  }
  Changed();
}

namespace {

#ifdef _WIN32
char UpperCaseAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
#endif

// Absolute and without "." or ".."; no link followed, letter case as given, except on
// Windows, where names differ by more than case.
std::string OwnFileKey(std::string_view host_name) {
  fs::path path{std::string(host_name)};
  if (path.is_relative()) {
    std::error_code error;
    const fs::path cwd = fs::current_path(error);
    if (!error) path = cwd / path;
  }
#ifdef _WIN32
  std::string key = HostText(path.lexically_normal());
  for (char& c : key) c = UpperCaseAscii(c);
  return key;
#else
  return path.lexically_normal().native();
#endif
}

}  // namespace

// Replaces the whole set, whereas SetBoard adds to it.
void DosNames::DeclareOwnFiles(const std::vector<std::string>& own_files) {
  own_files_.clear();
#ifdef _WIN32
  own_file_names_.clear();
#endif
  AddOwnFiles(own_files);
}

void DosNames::AddOwnFiles(const std::vector<std::string>& own_files) {
  for (const std::string& name : own_files) {
    const std::string key = OwnFileKey(name);
    own_files_.insert(key);
#ifdef _WIN32
    // Without a slash, rfind gives npos and npos + 1 wraps to 0, so the whole key is taken.
    own_file_names_.insert(key.substr(key.rfind('/') + 1));
#endif
  }
  Changed();
}

void DosNames::SetBoard(std::string_view wildcat_dir, const std::vector<std::string>& own_files) {
  // Names without a drive letter now lead elsewhere; the Changed call in AddOwnFiles, which must
  // come after this, ends what was remembered of them.
  board_ = BoardBaseOf(wildcat_dir);
  AddOwnFiles(own_files);
}

bool DosNames::IsOwnFile(std::string_view name) const {
#ifdef _WIN32
  // Asked of nearly every name there: a name that ends otherwise is passed by at once.
  const std::string_view file = name.substr(name.find_last_of("\\/:") + 1);
  const auto same_file = [file](const std::string& own) {
    return own.size() == file.size() &&
           std::equal(own.begin(), own.end(), file.begin(), [](char a, char b) { return a == UpperCaseAscii(b); });
  };
  if (std::none_of(own_file_names_.begin(), own_file_names_.end(), same_file)) return false;
#endif
  return !own_files_.empty() && !name.empty() && own_files_.contains(OwnFileKey(name));
}

DosNames::Spelling DosNames::Spell(std::string_view dos_name) const {
  if (IsHostName(dos_name)) return {true, std::string(dos_name)};
  if (DriveLetterOf(dos_name)) return {false, std::string(dos_name)};
  // The board is set here: without one, a name that has no drive letter counts as a host name and
  // has returned above.
  return {false, OnBoard(*board_, dos_name)};
}

std::optional<fs::path> DosNames::ResolveAnew(std::string_view dos_name) const {
  const Spelling spelling = Spell(dos_name);
  return spelling.host ? ResolveHostPath(spelling.name) : ResolveDosPath(drives_, spelling.name);
}

ContainmentCheck& DosNames::Containments() const {
  // One check serves all questions between two changes, so what it has judged must not outlive the
  // generation it was built in.
  if (!containment_ || containment_generation_ != generation_) {
    containment_ = std::make_unique<ContainmentCheck>(drives_);
    containment_generation_ = generation_;
  }
  return *containment_;
}

std::optional<fs::path> DosNames::LeadsTo(std::string_view dos_name) const {
  const std::optional<fs::path> path = Resolve(dos_name);
  // Before the board is known an empty name resolves to the current directory, but it names no
  // file.
  if (!path || dos_name.empty()) return std::nullopt;
  return Containments().LeadsTo(*path);
}

// A Windows host path starts with a drive letter too: there the program's own files are
// host paths whatever they start with.
bool DosNames::IsHostName(std::string_view dos_name) const {
#ifdef _WIN32
  return IsOwnFile(dos_name) || (!DriveLetterOf(dos_name) && !board_);
#else
  return !DriveLetterOf(dos_name) && (!board_ || IsOwnFile(dos_name));
#endif
}

Containment DosNames::CheckContainment(std::string_view dos_name) const {
  if (IsHostName(dos_name)) return {Containment::Kind::kInside};
  // Called for its effect: containment_ is used directly below and must belong to the current
  // generation.
  Containments();
  // Thousands of names of a few held directories: only a link at the name itself can
  // lead anywhere but where its directory leads, and the directory is judged once.
  if (held_) {
    const std::optional<Location> location = Locate(dos_name);
    if (location && location->dir != nullptr) {
      // A name the directory does not list is judged like a plain file, by the directory it would
      // be made in.
      if (location->entry == nullptr || !IsLink(location->dir->fd(), *location->entry)) {
        return containment_->CheckNonLinkIn(location->dir->host_path());
      }
    }
  }
  const std::optional<fs::path> path = Resolve(dos_name);
  if (!path) return {Containment::Kind::kOutsideDrives};
  return containment_->Check(*path);
}

std::optional<DosNames::Location> DosNames::Locate(std::string_view dos_name) const {
  if (!held_) return LocateAnew(dos_name);
  for (const Remembered& known : remembered_) {
    if (known.generation == generation_ && known.dos_name == dos_name) return known.location;
  }
  std::optional<Location> location = LocateAnew(dos_name);
  if (location) {
    Remembered& slot = remembered_[next_remembered_];
    // The two slots are filled in turn, so a third name replaces the oldest. Names that lead
    // nowhere are not kept and are looked up again each time.
    next_remembered_ = (next_remembered_ + 1) % remembered_.size();
    slot.dos_name = dos_name;
    slot.location = *location;
    slot.generation = generation_;
  }
  return location;
}

std::optional<DosNames::Location> DosNames::LocateAnew(std::string_view given_name) const {
  // Names from a drive, as nearly all are, are taken as they stand, without a copy.
  Spelling spelling;
  std::string_view dos_name = given_name;
  bool from_a_drive = DriveLetterOf(given_name).has_value();
#ifdef _WIN32
  // There the program's own files start with a drive letter too.
  if (from_a_drive && IsOwnFile(given_name)) from_a_drive = false;
#endif
  if (!from_a_drive) {
    spelling = Spell(given_name);
    if (spelling.host) {
      std::optional<fs::path> path = ResolveHostPath(spelling.name);
      if (!path) return std::nullopt;
      Location location;
      location.name = HostText(*path);
      return location;
    }
    // A view into `spelling`, which is declared at the top of the function so that it outlives the
    // uses below.
    dos_name = spelling.name;
  }
  // Held directories serve names of a file in a directory given from a drive; anything
  // else ("." or ".." last, a trailing separator) is resolved as a whole.
  if (held_ && !dos_name.empty() && dos_name.find('\0') == std::string_view::npos) {
    size_t split = dos_name.size();
    while (split > 0 && !IsSeparator(dos_name[split - 1])) --split;
    const bool from_drive = DriveLetterOf(dos_name).has_value();
    // C:A.ZIP has no separator, so the split falls after the colon: directory C:, component A.ZIP.
    if (split == 0 && from_drive) split = 2;
    const std::string_view component = dos_name.substr(split);
    if ((split > 0 && (from_drive || IsSeparator(dos_name[0]))) && !component.empty() && component != "." &&
        component != "..") {
      HeldDirectory* dir = held_->Get(dos_name.substr(0, split), [this](std::string_view dos_dir) {
        return ResolveDosPath(drives_, dos_dir);
      });
      if (dir != nullptr) {
        Location location;
        location.dir = dir;
        location.entry = dir->Find(component);
        // An entry found keeps the spelling it has on the disk; a name not there yet is given in
        // upper case, as it would be made.
        location.name = location.entry != nullptr ? location.entry->first : UpperCaseCp437(component);
        return location;
      }
    }
  }
  // Also reached when the held directories have no directory for the name; the location then has
  // no `dir`, and its name is the full host path.
  std::optional<fs::path> path = ResolveDosPath(drives_, dos_name);
  if (!path) return std::nullopt;
  Location location;
  location.name = HostText(*path);
  return location;
}

fs::path DosNames::HostPath(const Location& location) {
  return location.dir != nullptr ? location.dir->host_path() / location.name : fs::path(location.name);
}

std::optional<FileAttributes> DosNames::AttributesOf(const Location& location) {
  if (location.dir != nullptr) {
    // The held list is taken at its word: what it does not list does not exist, and the disk is
    // not asked. That is why the program's own changes must be told through Made and Gone.
    if (location.entry == nullptr) return std::nullopt;
    if (location.entry->second.attributes) return location.entry->second.attributes;
  }
  const std::optional<FileAttributes> attributes =
      os::InfoAt(location.dir_handle(), location.name.c_str(), os::Follow::kLinks);
  // Only an answer is kept. A link that leads nowhere gives none and is asked about again next
  // time.
  if (attributes && location.entry != nullptr) location.entry->second.attributes = attributes;
  return attributes;
}


void DosNames::Made(const Location& location, EntryFacts facts) {
  if (location.dir != nullptr) location.dir->Added(location.name, facts);
  // A location remembered before this has no entry for the name, and Locate would go on reporting
  // it as missing.
  Changed();
}

// Returns what the list knew of the entry, so that a rename can pass it to Made under the new
// name. Outside a held directory the facts are empty.
EntryFacts DosNames::Gone(const Location& location) {
  EntryFacts facts;
  if (location.dir != nullptr) facts = location.dir->Removed(location.name);
  Changed();
  return facts;
}

std::optional<fs::path> DosNames::Resolve(std::string_view dos_name) const {
  if (!held_) return ResolveAnew(dos_name);
  const std::optional<Location> location = Locate(dos_name);
  if (!location) return std::nullopt;
  return HostPath(*location);
}

std::optional<DosNames::HostEntry> DosNames::ResolveEntry(std::string_view dos_name) const {
  // Each name once (a plan's): nothing to remember it for.
  std::optional<Location> location = LocateAnew(dos_name);
  if (!location) return std::nullopt;
  // Moved into a member because the returned views must outlive the local `location`; the next
  // call overwrites it.
  resolved_name_ = std::move(location->name);
  if (location->dir != nullptr) {
#ifdef _WIN32
    resolved_directory_ = HostText(location->dir->host_path());
    return HostEntry{resolved_directory_, resolved_name_};
#else
    return HostEntry{location->dir->host_path().native(), resolved_name_};
#endif
  }
  const size_t slash = resolved_name_.rfind('/');
  if (slash == std::string::npos) return HostEntry{{}, resolved_name_};
  // /wc/A.ZIP has its last slash at 3 and gives /wc and A.ZIP; for /A.ZIP the slash is at 0 and is
  // kept, so the directory is the root and not empty. The directory is copied before the erase
  // below removes it from the name.
  resolved_directory_.assign(resolved_name_, 0, slash == 0 ? 1 : slash);
  resolved_name_.erase(0, slash + 1);
  return HostEntry{resolved_directory_, resolved_name_};
}


}  // namespace talvorn
