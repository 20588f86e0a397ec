/*
 * Rewrites text byte by byte so that each control byte it escapes becomes two visible characters.
 */
#include "platform/visible_text.h"

namespace talvorn {
namespace {

bool NeedsEscape(unsigned char byte) {
  return (byte < 0x20 && byte != '\r' && byte != '\n' && byte != '\t') || byte == 0x7F;
}

}  // namespace

std::string VisibleControlBytes(std::string_view text) {
  std::string visible;
  visible.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (!NeedsEscape(byte)) {
      visible += c;
      continue;
    }
    visible += '^';
    // Esc, 0x1B, plus 0x40 gives 0x5B, '['; Del would leave ASCII that way, so it gets '?'.
    visible += byte == 0x7F ? '?' : static_cast<char>(byte + 0x40);
  }
  return visible;
}

}  // namespace talvorn
