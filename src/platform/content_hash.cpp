/*
 * Hashes bytes by folding mixed 8-byte words, then a tail of up to seven bytes, into a running
 * value started from the seed and the length.
 */
#include "platform/content_hash.h"

namespace talvorn {
namespace {

constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;

uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  h ^= h >> 33;
  return h;
}

}  // namespace

uint64_t HashBytes(std::span<const uint8_t> bytes, uint64_t seed) {
  // The length enters here, so inputs that differ just by trailing zero bytes start from different
  // values.
  uint64_t h = Mix(seed ^ (bytes.size() * kMultiplier));
  size_t i = 0;
  // Eight bytes at a time, read little-endian whatever the host.
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word = 0;
    for (int b = 7; b >= 0; --b) word = (word << 8) | bytes[i + static_cast<size_t>(b)];
    h = (h ^ Mix(word)) * kMultiplier;
    h ^= h >> 29;
  }
  uint64_t tail = 0;
  for (size_t b = bytes.size(); b > i; --b) tail = (tail << 8) | bytes[b - 1];
  h = (h ^ Mix(tail + 1)) * kMultiplier;
  return Mix(h);
}

}  // namespace talvorn
