#pragma once
// New files are made only where nothing of their name exists: a file or a symbolic link
// left at a temporary name (by a crash, or planted) is never truncated nor followed.
#include <filesystem>

namespace talvorn {

// open() of a new file with `access` (O_WRONLY or O_RDWR), mode 0644 less the umask; -1
// with errno set (EEXIST for anything of that name, a dangling link included).
int CreateExclusive(const std::filesystem::path& host_path, int access);

}  // namespace talvorn
