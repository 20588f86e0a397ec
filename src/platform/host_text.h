#pragma once
// A host path as the narrow text that the operating-system seam takes: the path itself
// on POSIX systems, with no copy; on Windows, where paths are wide, its UTF-8 spelling
// with forward slashes, which the wide API takes too.
#include <filesystem>
#include <string>

namespace talvorn {

#ifdef _WIN32
inline std::string HostText(const std::filesystem::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}
#else
inline const std::string& HostText(const std::filesystem::path& path) { return path.native(); }
#endif

}  // namespace talvorn
