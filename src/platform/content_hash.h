#pragma once
// Hashes of bytes that are the same on every machine and in every run, for what a file
// records about another file (a journal line, a file's contents) and reads back later:
// XXH3, whose 128-bit form tells files apart by content as well as their bytes would.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace talvorn {

uint64_t HashBytes(std::span<const uint8_t> bytes, uint64_t seed = 0);
inline uint64_t HashText(std::string_view text, uint64_t seed = 0) {
  return HashBytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, seed);
}

// The hand-made 64-bit mix that journals of format 2 were sealed and fingerprinted with;
// kept only to read them.
uint64_t LegacyHashBytes(std::span<const uint8_t> bytes, uint64_t seed = 0);
inline uint64_t LegacyHashText(std::string_view text, uint64_t seed = 0) {
  return LegacyHashBytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, seed);
}

// The whole content of a file: its length and a 128-bit hash of every byte.
struct ContentHash {
  uint64_t high = 0;
  uint64_t low = 0;
  bool operator==(const ContentHash&) const = default;
  auto operator<=>(const ContentHash&) const = default;
  std::string Hex() const;  // 32 hexadecimal digits
  static std::optional<ContentHash> FromHex(std::string_view text);
};

ContentHash HashContent(std::span<const uint8_t> bytes);

// A content hash made as the bytes go by, in order.
class ContentHasher {
 public:
  ContentHasher();
  ~ContentHasher();
  ContentHasher(const ContentHasher&) = delete;
  ContentHasher& operator=(const ContentHasher&) = delete;

  void Add(std::span<const uint8_t> bytes);
  uint64_t bytes() const { return bytes_; }
  // The hash of what was added so far; more may be added after.
  ContentHash Digest() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  uint64_t bytes_ = 0;
};

}  // namespace talvorn
