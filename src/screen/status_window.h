#pragma once
// The windows every step shares: the blue status window and the red error window.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "screen/screen.h"

namespace talvorn {

// Opens the status window (columns 22 to 58, rows `top` to `bottom`, body and frame
// 0x1F, title in 0x2F) with the exploding-open effect switched on.
void OpenStatusWindow(Screen& screen, std::string_view title, int top = 9, int bottom = 15);
// Removes it and switches the exploding-open effect off.
void CloseStatusWindow(Screen& screen);
// Clears the status window's interior and writes the two progress lines (rows 2 and 4).
void ShowProgress(Screen& screen, std::string_view row2, std::string_view row4);
// Clears the status window's interior and writes one line centred on row 3.
void ShowStatusText(Screen& screen, std::string_view text);

// Shows an error window over whatever is on screen (columns `left` to `right`, rows 9
// to 15, body and frame 0x4E, title " Error! " in 0x4F, exploding open): the message
// centred on row 2 in `message_attr`, "Press any key to continue.." on row 4 in 0x4F.
// Waits for any key and removes the window. A message wider than the interior is
// wrapped over more rows, the window growing downwards (and upwards near the bottom).
void ShowErrorWindow(Screen& screen, int left, int right, std::string_view message,
                     uint8_t message_attr);

// A notice over whatever is on screen, one centred line each (blue, as the status
// windows; a long one wrapped), "Press any key to continue.." under them; waits for a
// key and goes.
void ShowNoticeWindow(Screen& screen, std::string_view title, const std::vector<std::string>& lines);

}  // namespace talvorn
