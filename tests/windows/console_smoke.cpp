// Drives the Windows console backend in a real console (Wine's, in a terminal, for
// tests/windows/console_test.sh): shows a frame with code page 437 glyphs and colours,
// then the key word of every key typed, until Esc or Enter (Wine's console in a terminal
// never passes a lone Esc on).
#include <cstdio>
#include <string>

#include "platform/failure.h"
#include "screen/win32_console.h"

int main() {
  using namespace talvorn;
  try {
    Win32Console console;
    if (const std::optional<int> ended = console.ended_before_shown()) return *ended;
    VideoBuffer buffer;
    buffer.FillArea(1, 1, VideoBuffer::kColumns, 1, Cell{' ', 0x1F});
    buffer.WriteRow(2, 1, "\xC9\xCD\xCD\xBB Win32 console \x01 caf\x82", 0x1E);
    int row = 3;
    for (;;) {
      const std::optional<KeyWord> key = console.ReadKey(buffer);
      if (!key || *key == kKeyEsc || *key == kKeyEnter) break;
      char text[16];
      std::snprintf(text, sizeof text, "key %04X", *key);
      buffer.WriteRow(1, row, text, 0x07);
      row = row < VideoBuffer::kRows ? row + 1 : 3;
    }
  } catch (const ProgramExit& exit) {
    return exit.exit_code;
  }
  return 0;
}
