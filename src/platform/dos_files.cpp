/*
 * Changes the board's files under DOS names: opens, creates, erases and renames files, and makes
 * and removes directories. A name is first turned into a Location, the system call works on that
 * Location, and Made or Gone is told only once the call has succeeded, so the held lists follow
 * the disk. Openings for writing pick their io before the file is opened and pass through Opened
 * afterwards, which settles the recording, marks the file as written and hooks up deferred
 * flushes. Failures come back as an error number, as false or as a thrown system failure,
 * depending on the call.
 */
#include "platform/dos_files.h"

#include <cerrno>

#include "platform/failure.h"
#include "platform/host_text.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;

// Builds the name shown in failure messages. The host path is added in brackets only when it
// differs from the DOS name, so a name that is its own host path is not printed twice.
std::string Describe(std::string_view dos_name, const std::optional<fs::path>& host_path) {
  std::string text(dos_name);
  if (host_path && HostText(*host_path) != dos_name) text += " (" + host_path->string() + ")";
  return text;
}

// Erases a regular file; the error number on failure, 0 on success. The owner's write
// permission is checked by hand because root may unlink anything, but a DOS read-only
// file must stay.
int EraseHostFile(os::Handle dir, const char* name) {
  // Links are not followed, so a symbolic link is judged and removed as itself and its target
  // stays. The write permission test below applies to regular files only, since a link's own mode
  // says nothing about the file it leads to.
  const std::optional<os::FileInfo> info = os::InfoAt(dir, name, os::Follow::kNoLink);
  if (!info) return errno;
  if (info->kind == os::Kind::kDirectory) return EISDIR;
  if (info->kind == os::Kind::kFile && !info->owner_writes) return EACCES;
  return os::RemoveFileAt(dir, name);
}

}  // namespace

DosFiles::DosFiles() = default;
DosFiles::DosFiles(DriveMap drives) : DosNames(std::move(drives)) {}
DosFiles::~DosFiles() = default;

// Opened calls this after Made, so that a file just created can be found in its directory's list.
// Gives none when the attributes cannot be had, and then nothing is marked as written.
std::optional<DosFiles::FileIdentity> DosFiles::Writing(const Location& location) {
  Location written = location;
  if (location.dir != nullptr) written.entry = location.dir->Find(location.name);  // a new file has its entry only now
  const std::optional<FileAttributes> attributes = AttributesOf(written);
  if (!attributes) return std::nullopt;
  // KnownStampOf stops trusting remembered attributes for a file in this set, because writing
  // changes size and time. Device and inode are the key, so the mark still fits after a rename.
  // Only files in held directories are noted, as only their entries carry remembered attributes.
  if (location.dir != nullptr) written_.insert({attributes->device, attributes->inode});
  return FileIdentity{attributes->device, attributes->inode};
}

// The recording gets the name before the file exists, so its identity is still unknown here.
// Opened supplies it through `hashing` once the creation has succeeded, or reports none when it
// failed. Without a recording `hashing` is null and the plain io is used.
OpenFileIo& DosFiles::IoForNew(std::string_view dos_name, HashingIo*& hashing) {
  hashing = nullptr;
  if (!written_files_) return *io_;
  hashing = &written_files_->ForNewFile(std::string(dos_name), *io_);
  return *hashing;
}

// Looks the file up by device and inode rather than by name, so a file the run wrote and then
// renamed goes on with the same hashing io. A file the recording does not know uses the plain io.
OpenFileIo& DosFiles::IoForExisting(const Location& location, HashingIo*& hashing) {
  hashing = nullptr;
  if (!written_files_) return *io_;
  const std::optional<FileAttributes> attributes = AttributesOf(location);
  if (!attributes) return *io_;
  hashing = written_files_->Find({attributes->device, attributes->inode});
  return hashing != nullptr ? static_cast<OpenFileIo&>(*hashing) : *io_;
}


std::optional<RecordFile> DosFiles::OpenRecords(std::string_view dos_name, size_t record_size, int& error) {
  error = 0;
  const auto location = Locate(dos_name);
  if (!location || dos_name.empty()) return std::nullopt;
  HashingIo* hashing = nullptr;
  OpenFileIo& io = IoForExisting(*location, hashing);
  // The flag is false because opening existing records adds no directory entry. Opened still calls
  // Writing, since the file can be changed through this handle.
  return Opened(*location, RecordFile::Open(HostPath(*location), record_size, io, error), false, hashing);
}

std::optional<RecordFile> DosFiles::CreateRecords(std::string_view dos_name, size_t record_size, int& error) {
  error = 0;
  const auto location = Locate(dos_name);
  if (!location || dos_name.empty()) return std::nullopt;
  HashingIo* hashing = nullptr;
  OpenFileIo& io = IoForNew(dos_name, hashing);
  return Opened(*location, RecordFile::Create(HostPath(*location), record_size, io, error), true, hashing);
}

// Its failures are reported with their reason: never without one.
std::optional<TextReader> DosFiles::OpenText(std::string_view dos_name, int& error) {
  // Set beforehand so that a name leading to no host file also returns with a reason; the other
  // openings leave 0 in that case.
  error = EIO;
  const auto location = Locate(dos_name);
  if (!location || dos_name.empty()) return std::nullopt;
  // A reader takes the plain io and skips Opened: it writes nothing, so there is nothing to hash,
  // mark as written or flush later.
  std::optional<TextReader> reader = TextReader::Open(HostPath(*location), held_line_limit_, *io_, error);
  if (!reader && error == 0) error = EIO;
  return reader;
}

std::optional<TextWriter> DosFiles::CreateText(std::string_view dos_name, int& error) {
  error = 0;
  const auto location = Locate(dos_name);
  if (!location || dos_name.empty()) return std::nullopt;
  HashingIo* hashing = nullptr;
  OpenFileIo& io = IoForNew(dos_name, hashing);
  return Opened(*location, TextWriter::Create(HostPath(*location), io, error), true, hashing);
}

std::optional<TextWriter> DosFiles::AppendText(std::string_view dos_name, int& error) {
  error = 0;
  const auto location = Locate(dos_name);
  if (!location || dos_name.empty()) return std::nullopt;
  HashingIo* hashing = nullptr;
  OpenFileIo& io = IoForExisting(*location, hashing);
  return Opened(*location, TextWriter::Append(HostPath(*location), io, error), true, hashing);
}

int DosFiles::EraseLocated(const std::optional<Location>& location, std::string_view dos_name) {
  if (!location || dos_name.empty()) return ENOENT;
  const int error = EraseHostFile(location->dir_handle(), location->name.c_str());
  // Told only after a successful removal; a read-only file that was refused must stay listed.
  if (error == 0) Gone(*location);
  return error;
}

bool DosFiles::Erase(std::string_view dos_name) { return EraseLocated(Locate(dos_name), dos_name) == 0; }

void DosFiles::EraseOrFail(std::string_view dos_name) {
  // Located once and used for both the attempt and the message, so the host path reported is the
  // one that was tried.
  const auto location = Locate(dos_name);
  const int error = EraseLocated(location, dos_name);
  if (error != 0) {
    ThrowSystemFailure(error, FailureSite::kErase,
                       Describe(dos_name, location ? std::optional(HostPath(*location)) : std::nullopt));
  }
}

void DosFiles::Rename(std::string_view from, std::string_view to) { RenameLocated(from, to, Locate(to)); }

void DosFiles::RenameKeepingCase(std::string_view from, std::string_view to) {
  std::optional<Location> to_location = Locate(to);
  const std::string_view spelled = SplitDosName(to).file;
  // The given spelling is about to bypass the usual upper-casing, so it must be a single ordinary
  // path component. A slash would lead into another directory, and a NUL would cut the name short
  // when it is passed as a C string. The explicit length 2 keeps the NUL in the search set.
  const bool plain = !spelled.empty() && spelled != "." && spelled != ".." &&
                     spelled.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
  // A name that is taken, in whatever case, is left for the rename to refuse.
  const bool free = to_location && (to_location->dir != nullptr
                                        ? to_location->entry == nullptr
                                        : !os::InfoAt(os::kNoDirectory, to_location->name.c_str(), os::Follow::kNoLink));
  // If either test fails the location stays as Locate gave it, and RenameLocated decides the
  // outcome.
  if (free && plain) {
    if (to_location->dir != nullptr) {
      to_location->name = spelled;
    } else {
      // Without a held directory `name` is a whole host path, so only its last part is replaced:
      // /srv/board/OLD.DAT with the spelling Old.dat becomes /srv/board/Old.dat. In a held
      // directory `name` is relative to the handle and is replaced outright.
      to_location->name = HostText(fs::path(to_location->name).parent_path() / std::string(spelled));
    }
  }
  RenameLocated(from, to, to_location);
}

void DosFiles::RenameLocated(std::string_view from, std::string_view to, const std::optional<Location>& to_location) {
  const auto from_location = Locate(from);
  if (written_files_ && from_location) {
    if (const std::optional<FileAttributes> attributes = AttributesOf(*from_location);
        attributes && written_files_->Holds({attributes->device, attributes->inode})) {
      // A file of the run's takes a name the board may use only once its bytes, and the
      // journal's record of them, are on the disk.
      if (deferred_) deferred_->FlushKept();
      written_files_->recorder()->RenamingWritten(from);
    }
  }
  // Stands when either name is empty or leads nowhere, so the failure below still carries a reason
  // although no rename was tried.
  int error = ENOENT;
  if (from_location && to_location && !from.empty() && !to.empty()) {
    error = os::RenameNoReplace(from_location->dir_handle(), from_location->name.c_str(), to_location->dir_handle(),
                                to_location->name.c_str());
    // Gone runs first, as its result for the old name is what Made needs for the new one.
    if (error == 0) Made(*to_location, Gone(*from_location));
  }
  if (error != 0) {
    const auto host = [](const std::optional<Location>& location) {
      return location ? std::optional(HostPath(*location)) : std::nullopt;
    };
    ThrowSystemFailure(error, FailureSite::kRename,
                       Describe(from, host(from_location)) + " -> " + Describe(to, host(to_location)));
  }
}

void DosFiles::MakeDirectory(std::string_view dos_name) {
  const auto location = Locate(dos_name);
  if (!location || dos_name.empty()) ThrowSystemFailure(ENOENT, FailureSite::kOther, std::string(dos_name));
  if (const int error = os::MakeDirectoryAt(location->dir_handle(), location->name.c_str()); error != 0) {
    // An existing directory counts as success and its entry is not new, so Made is skipped. A file
    // of that name still ends in the failure below.
    if (error == EEXIST && DirectoryExists(dos_name)) return;
    ThrowSystemFailure(error, FailureSite::kOther, HostPath(*location).string());
  }
  Made(*location);
}

void DosFiles::MakeNewDirectory(std::string_view dos_name) {
  const auto location = Locate(dos_name);
  if (!location || dos_name.empty()) ThrowSystemFailure(ENOENT, FailureSite::kOther, std::string(dos_name));
  // Unlike MakeDirectory, EEXIST gets no exception here, so a caller that returns normally knows
  // the directory was made by this call.
  if (const int error = os::MakeDirectoryAt(location->dir_handle(), location->name.c_str()); error != 0) {
    ThrowSystemFailure(error, FailureSite::kOther, HostPath(*location).string());
  }
  Made(*location);
}

bool DosFiles::RemoveDirectory(std::string_view dos_name) {
  const auto location = Locate(dos_name);
  // The tests run left to right, so the location is used only when there is one. The system's
  // reason is dropped; callers learn only that nothing was removed.
  if (!location || dos_name.empty() ||
      os::RemoveDirectoryAt(location->dir_handle(), location->name.c_str()) != 0) {
    return false;
  }
  Gone(*location);
  return true;
}

}  // namespace talvorn
