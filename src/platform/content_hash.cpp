/*
 * Turns bytes into fixed-size hashes: seeded 64-bit XXH3, a hand-written 64-bit mix, and 128-bit
 * XXH3, taken in one call or piece by piece. Both 128-bit ways give the same result for the same
 * bytes in the same order, however the pieces are cut. The hex form puts the high half first, and
 * reading it back relies on that order.
 */
#include "platform/content_hash.h"

#include <charconv>
#include <cstdio>

// Inlined: the hash is part of what the program writes, so it must not change under it
// with a shared library's version.
#define XXH_INLINE_ALL
#include <xxhash.h>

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
  return XXH3_64bits_withSeed(bytes.data(), bytes.size(), seed);
}

// The length enters the starting value, so inputs that differ only in trailing zero bytes start
// apart. 11 bytes make one 8-byte word and a 3-byte tail.
uint64_t LegacyHashBytes(std::span<const uint8_t> bytes, uint64_t seed) {
  uint64_t h = Mix(seed ^ (bytes.size() * kMultiplier));
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word = 0;
    for (int b = 7; b >= 0; --b) word = (word << 8) | bytes[i + static_cast<size_t>(b)];
    h = (h ^ Mix(word)) * kMultiplier;
    h ^= h >> 29;
  }
  uint64_t tail = 0;
  for (size_t b = bytes.size(); b > i; --b) tail = (tail << 8) | bytes[b - 1];
  // At most 7 bytes are left, so adding 1 cannot overflow; it keeps an empty or all-zero tail from
  // reaching Mix as 0, which Mix returns unchanged.
  h = (h ^ Mix(tail + 1)) * kMultiplier;
  return Mix(h);
}

std::string ContentHash::Hex() const {
  char text[40];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(high),
                static_cast<unsigned long long>(low));
  return text;
}

std::optional<ContentHash> ContentHash::FromHex(std::string_view text) {
  if (text.size() != 32) return std::nullopt;
  ContentHash hash;
  for (auto [part, value] : {std::pair{text.substr(0, 16), &hash.high}, std::pair{text.substr(16), &hash.low}}) {
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), *value, 16);
    // Parsing stops quietly at the first character that is no hex digit, so a half such as
    // "12g4..." is refused only by the end check.
    if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
  }
  return hash;
}

ContentHash HashContent(std::span<const uint8_t> bytes) {
  const XXH128_hash_t hash = XXH3_128bits(bytes.data(), bytes.size());
  return {hash.high64, hash.low64};
}

struct ContentHasher::State {
  XXH3_state_t xxh;
};

ContentHasher::ContentHasher() : state_(std::make_unique<State>()) { XXH3_128bits_reset(&state_->xxh); }
ContentHasher::~ContentHasher() = default;

void ContentHasher::Add(std::span<const uint8_t> bytes) {
  XXH3_128bits_update(&state_->xxh, bytes.data(), bytes.size());
  bytes_ += bytes.size();
}

ContentHash ContentHasher::Digest() const {
  const XXH128_hash_t hash = XXH3_128bits_digest(&state_->xxh);
  return {hash.high64, hash.low64};
}

}  // namespace talvorn
