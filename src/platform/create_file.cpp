/*
 * Creates a file with one open call, so check and creation are one step.
 */
#include "platform/create_file.h"

#include <fcntl.h>

namespace talvorn {

int CreateExclusive(const std::filesystem::path& host_path, int access) {
  return ::open(host_path.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

}  // namespace talvorn
