#include "screen/keys.h"

#include <cctype>

namespace talvorn {

std::optional<KeyWord> AltKey(char letter) {
  // Scan codes of the letter keys, row by row of the PC keyboard.
  static constexpr uint8_t kScan[26] = {
      0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // A-M
      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // N-Z
  };
  const int upper = std::toupper(static_cast<unsigned char>(letter));
  if (upper < 'A' || upper > 'Z') return std::nullopt;
  return ExtendedKey(kScan[upper - 'A']);
}

}  // namespace talvorn
