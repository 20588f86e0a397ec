#pragma once
// What the Windows side of the operating-system seam shares: handles carried as the
// seam's int, names between UTF-8 and the wide API, and Windows errors as errno values.
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/os/os.h"

namespace talvorn::os::win32 {

// Kernel handles keep to 32 bits on 64-bit Windows, so that they can be truncated and
// sign-extended back; INVALID_HANDLE_VALUE is the seam's -1.
inline HANDLE ToHandle(Handle handle) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle)); }
inline Handle FromHandle(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? kNoHandle : static_cast<Handle>(reinterpret_cast<intptr_t>(handle));
}

std::wstring Wide(std::string_view text);
std::string Narrow(std::wstring_view text);

// The errno value nearest to a Windows error.
int ErrnoOf(DWORD error);
// Sets errno from GetLastError; gives `result` for returning.
template <typename T>
T Failed(T result) {
  errno = ErrnoOf(::GetLastError());
  return result;
}

// The path of an open directory, without the \\?\ prefix when it has one.
std::wstring PathOf(HANDLE handle);
// `name` in `dir`, or a path of its own with no directory.
std::wstring PathAt(Handle dir, const char* name);

}  // namespace talvorn::os::win32
