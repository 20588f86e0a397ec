#pragma once
// A hash of bytes that is the same on every machine and in every run, for what a file
// records about another file (a journal line, a file's contents) and reads back later.
#include <cstdint>
#include <span>
#include <string_view>

namespace talvorn {

uint64_t HashBytes(std::span<const uint8_t> bytes, uint64_t seed = 0);
inline uint64_t HashText(std::string_view text, uint64_t seed = 0) {
  return HashBytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, seed);
}

}  // namespace talvorn
