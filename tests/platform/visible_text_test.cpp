/*
 * Checks that control bytes come out in caret notation, while line ends, tabs and high bytes pass
 * unchanged.
 */
#include "platform/visible_text.h"

#include <gtest/gtest.h>

#include <string>

namespace talvorn {
namespace {

TEST(VisibleControlBytes, EscapesControlBytesButLineEndsAndTabs) {
  // The caret letter is the byte with 0x40 flipped: 0x1B gives '[' (0x5B), 0x7F gives '?' (0x3F).
  const struct {
    std::string text;
    std::string visible;
  } cases[] = {
      {"plain C:\\WC30\\", "plain C:\\WC30\\"},
      {"\x1b[31mred", "^[[31mred"},
      {std::string("\0\x01\x1f", 3), "^@^A^_"},
      {"\x7f", "^?"},
      {"a\r\nb\tc", "a\r\nb\tc"},
      {"\x80\x9b\xff", "\x80\x9b\xff"},  // code-page-437 letters and signs stay
      {"", ""},
  };
  for (const auto& row : cases) EXPECT_EQ(VisibleControlBytes(row.text), row.visible);
}

}  // namespace
}  // namespace talvorn
