#pragma once
// The names of a conference's message files, as the message base update spells them;
// the preflight plans the very same names.
#include <cstdint>
#include <string>
#include <vector>

namespace talvorn {

// Three digits with leading zeros, as the BBS names the files; a wider number keeps all
// its digits, so no two conferences ever share a name.
std::string MessageFileNumber(uint32_t number);

// The five files of a conference that lose their messages, under `path` (the conference's
// MessagePath). An empty path names no directory: such a conference has no files.
std::vector<std::string> ErasedMessageFiles(const std::string& path, uint32_t old_number);

// A moved conference's files: each first takes a temporary name for its new number, so
// that a number another conference gives up in the same run is never overwritten while
// still in use, then its final name. None for an empty path.
struct MovedMessageFile {
  std::string old_name;
  std::string temporary;
  std::string final_name;
};
std::vector<MovedMessageFile> MovedMessageFiles(const std::string& path, uint32_t old_number,
                                                  uint32_t new_number);

}  // namespace talvorn
