// Windows keeps no table of which process holds which file that a program may read
// cheaply, but it does say whether a file may be opened now against the opens that
// hold it. Each file is opened for deletion while sharing everything: that fails with a
// sharing violation exactly when another open of the file does not let it be renamed or
// removed, which is what a run does to it. DOSBox and vDos open a DOS program's files so
// (the C library's opens share reading and writing, not deletion). This process opens
// its own files sharing everything, the lock among them, so it is never counted; nor is
// another program that does the same, which would not stop a rename either. Nothing is
// read, written or removed, and each handle is closed at once. Who holds a file is not
// told: every holder is process 0, "a process the system does not name".
#include "platform/file_holders.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "platform/os/win32/win32.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;

// The directory's identity (its volume and index), or none when it does not open.
std::optional<std::pair<DWORD, uint64_t>> DirectoryIdentity(const std::wstring& path) {
  const HANDLE dir = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (dir == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(dir, &info) != 0;
  ::CloseHandle(dir);
  if (!known || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return std::nullopt;
  return std::pair{info.dwVolumeSerialNumber, (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// Whether another open of the file keeps it from being renamed now.
bool HeldElsewhere(const std::wstring& path) {
  const HANDLE file = ::CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    ::CloseHandle(file);
    return false;
  }
  return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

// The names of the directory's files (not its directories), in byte order.
std::vector<std::wstring> FilesIn(const std::wstring& dir) {
  std::vector<std::wstring> names;
  const std::wstring pattern = dir + (dir.back() == L'\\' || dir.back() == L'/' ? L"*" : L"\\*");
  WIN32_FIND_DATAW found{};
  const HANDLE listing = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                            FIND_FIRST_EX_LARGE_FETCH);
  if (listing == INVALID_HANDLE_VALUE) return names;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.emplace_back(found.cFileName);
  } while (::FindNextFileW(listing, &found));
  ::FindClose(listing);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

FileHolders FindFileHolders(std::span<const fs::path> directories, const ProcessTable&) {
  FileHolders result;
  std::set<std::pair<DWORD, uint64_t>> seen;
  for (size_t index = 0; index < directories.size(); ++index) {
    const std::wstring dir = directories[index].wstring();
    if (dir.empty()) continue;
    // Two spellings of one directory are looked at once.
    const std::optional<std::pair<DWORD, uint64_t>> identity = DirectoryIdentity(dir);
    if (!identity || !seen.insert(*identity).second) continue;
    const std::wstring prefix = dir + (dir.back() == L'\\' || dir.back() == L'/' ? L"" : L"\\");
    for (const std::wstring& name : FilesIn(dir)) {
      if (!HeldElsewhere(prefix + name)) continue;
      FileHolder holder;
      holder.directory = index;
      holder.name = os::win32::Narrow(name);
      holder.device = identity->first;
      holder.open = true;
      result.holders.push_back(std::move(holder));
    }
  }
  return result;
}

}  // namespace talvorn
