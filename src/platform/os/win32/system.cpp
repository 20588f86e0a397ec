// The system services that are not files, on Windows.
#include <cstdlib>

#include "platform/os/win32/win32.h"

namespace talvorn::os {

// Answers the seam's questions about the clock, the user's home, the running program and free
// memory, giving an empty optional, or zero for memory, on the failures it checks for.
std::optional<Date> LocalDate() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return Date{now.wYear, now.wMonth, now.wDay};
}

std::optional<std::tm> LocalTimeOf(std::time_t seconds) {
  std::tm local{};
  if (::localtime_s(&local, &seconds) != 0) return std::nullopt;
  return local;
}

std::optional<std::string> HomeDirectory() {
  const wchar_t* home = ::_wgetenv(L"USERPROFILE");
  if (home == nullptr || home[0] == L'\0') return std::nullopt;
  return win32::Narrow(home);
}

std::optional<std::filesystem::path> RunningProgram() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (size == 0) return std::nullopt;
    // A path that does not fit is cut short and its size given as the buffer's length, so the
    // buffer doubles: 260, 520, 1040.
    if (size < path.size()) {
      path.resize(size);
      return std::filesystem::path(path);
    }
    path.resize(path.size() * 2);
  }
}

// The heap of Windows keeps what is freed without being asked.
void KeepFreedMemory() {}

uint64_t FreeMemoryKiB() {
  MEMORYSTATUSEX status{};
  // GlobalMemoryStatusEx fails unless the length is set beforehand.
  status.dwLength = sizeof status;
  if (!::GlobalMemoryStatusEx(&status)) return 0;
  return status.ullAvailPhys / 1024;
}

}  // namespace talvorn::os
