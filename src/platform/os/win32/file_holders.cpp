// Windows keeps no table of which process holds which file that a program may read: the
// caller says that other programs could not be looked for.
#include "platform/file_holders.h"

namespace talvorn {

FileHolders FindFileHolders(std::span<const std::filesystem::path>, const ProcessTable&) {
  FileHolders result;
  result.unreadable = "Windows does not say which programs hold files open";
  return result;
}

}  // namespace talvorn
