#pragma once
// Reading the driver's screens back: cell runs, attribute runs and the error window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "screen/scripted_console.h"
#include "screen/video_buffer.h"

namespace talvorn::testing {

// Characters of `row` from column `left` to `right` (screen columns, from 1).
inline std::string Cells(const VideoBuffer& b, int row, int left, int right) {
  return b.RowText(row).substr(static_cast<size_t>(left - 1),
                               static_cast<size_t>(right - left + 1));
}

inline std::string Attrs(const VideoBuffer& b, int row, int left, int right) {
  return b.RowAttrs(row).substr(static_cast<size_t>(left - 1),
                                static_cast<size_t>(right - left + 1));
}

inline std::string AttrRun(uint8_t attr, size_t count) {
  return std::string(count, static_cast<char>(attr));
}

// `text` centred in `width` blanks the way windows centre it.
inline std::string Centred(const std::string& text, size_t width) {
  std::string row(width, ' ');
  const size_t start = width / 2 - text.size() / 2;
  row.replace(start, text.size(), text);
  return row;
}

inline void ExpectSameScreen(const VideoBuffer& actual, const VideoBuffer& expected) {
  for (int row = 1; row <= VideoBuffer::kRows; ++row) {
    EXPECT_EQ(actual.RowText(row), expected.RowText(row)) << "text of row " << row;
    EXPECT_EQ(actual.RowAttrs(row), expected.RowAttrs(row)) << "attributes of row " << row;
  }
}

// A red error window at columns `left` to `right`: frame and body 0x4E, title
// " Error! " in 0x4F, the message's lines centred from its row 2 in `message_attr` and
// "Press any key to continue.." a row under them in 0x4F. One line: rows 9 to 15; each
// further line a row more, the window moving up once it would reach the key bar.
inline void ExpectErrorWindow(const VideoBuffer& b, int left, int right, const std::vector<std::string>& message,
                              uint8_t message_attr) {
  const int lines = static_cast<int>(message.size());
  const int window_top = std::min(9, 18 - (lines - 1));
  const int window_bottom = window_top + 5 + lines;
  const size_t inner = static_cast<size_t>(right - left - 1);
  std::string top = "\xD5" + std::string(inner, '\xCD') + "\xB8";
  const size_t title_start = 1 + inner / 2 - 4;
  top.replace(title_start, 8, " Error! ");
  EXPECT_EQ(Cells(b, window_top, left, right), top);
  std::string top_attrs = AttrRun(0x4E, inner + 2);
  top_attrs.replace(title_start, 8, AttrRun(0x4F, 8));
  EXPECT_EQ(Attrs(b, window_top, left, right), top_attrs);

  const std::string press = "Press any key to continue..";
  for (int row = window_top + 1; row < window_bottom; ++row) {
    const int inside = row - window_top;  // the window's own row, from 1
    std::string text(inner, ' ');
    std::string attrs = AttrRun(0x4E, inner);
    if ((inside >= 2 && inside < 2 + lines) || inside == lines + 3) {
      const bool is_message = inside < 2 + lines;
      const std::string& line = is_message ? message[static_cast<size_t>(inside - 2)] : press;
      const uint8_t attr = is_message ? message_attr : 0x4F;
      text = Centred(line, inner);
      attrs.replace(inner / 2 - line.size() / 2, line.size(), AttrRun(attr, line.size()));
    }
    EXPECT_EQ(Cells(b, row, left, right), "\xB3" + text + "\xB3") << "row " << row;
    EXPECT_EQ(Attrs(b, row, left, right), "\x4E" + attrs + "\x4E") << "row " << row;
  }
  EXPECT_EQ(Cells(b, window_bottom, left, right), "\xD4" + std::string(inner, '\xCD') + "\xBE");
  EXPECT_EQ(Attrs(b, window_bottom, left, right), AttrRun(0x4E, inner + 2));
}

inline void ExpectErrorWindow(const VideoBuffer& b, int left, int right, const std::string& message,
                              uint8_t message_attr) {
  ExpectErrorWindow(b, left, right, std::vector<std::string>{message}, message_attr);
}

// A scripted console that also keeps every frame shown, for screens that no key wait
// sees (a status text that a window covers before the next key).
class RecordingConsole : public ScriptedConsole {
 public:
  using ScriptedConsole::ScriptedConsole;
  void Present(const VideoBuffer& buffer, bool force) override {
    frames.push_back(buffer);
    ScriptedConsole::Present(buffer, force);
  }
  std::vector<VideoBuffer> frames;
};

}  // namespace talvorn::testing
