/*
 * Builds the names under which a conference's message files are erased or moved. Both lists are
 * pure string work on a path and padded numbers, with no look at the disk, so a caller must cope
 * with files that do not exist. The path is joined as given and has to end in its own separator.
 */
#include "bbsfiles/message_files.h"

#include <cstdio>
#include <string_view>

namespace talvorn {
namespace {

std::string Join(const std::string& path, std::string_view stem, const std::string& number,
                 std::string_view extension) {
  std::string name;
  name.reserve(path.size() + stem.size() + number.size() + extension.size());
  name.append(path).append(stem).append(number).append(extension);
  return name;
}

}  // namespace

// 7 gives "007" and 1234 gives "1234"; the buffer has room for the ten digits of the largest
// 32-bit number.
std::string MessageFileNumber(uint32_t number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03u", static_cast<unsigned>(number));
  return digits;
}

std::vector<std::string> ErasedMessageFiles(const std::string& path, uint32_t old_number) {
  if (path.empty()) return {};
  const std::string d = MessageFileNumber(old_number);
  return {Join(path, "msg", d, ".dat"), Join(path, "msg", d, ".dia"), Join(path, "msg", d, ".ix"),
          Join(path, "msg", d, ".crc"), Join(path, "origin.", d, "")};
}

std::vector<MovedMessageFile> MovedMessageFiles(const std::string& path, uint32_t old_number,
                                                uint32_t new_number) {
  if (path.empty()) return {};
  const std::string o = MessageFileNumber(old_number);
  const std::string n = MessageFileNumber(new_number);
  // Moving 5 to 12 takes MSG005.DAT through MSG012.$AT to MSG012.DAT. The origin file carries its
  // number as the extension, so its temporary name differs in the stem.
  return {{Join(path, "MSG", o, ".DAT"), Join(path, "MSG", n, ".$AT"), Join(path, "MSG", n, ".DAT")},
          {Join(path, "MSG", o, ".DIA"), Join(path, "MSG", n, ".$IA"), Join(path, "MSG", n, ".DIA")},
          {Join(path, "MSG", o, ".IX"), Join(path, "MSG", n, ".$X"), Join(path, "MSG", n, ".IX")},
          {Join(path, "origin.", o, ""), Join(path, "orig$$.", n, ""), Join(path, "origin.", n, "")},
          {Join(path, "MSG", o, ".CRC"), Join(path, "MSG", n, ".$RC"), Join(path, "MSG", n, ".CRC")}};
}

}  // namespace talvorn
