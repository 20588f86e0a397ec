#pragma once
// The commands the program adds to the pick list's key table, and the table itself.
#include "screen/pick_list.h"

namespace talvorn {

inline constexpr PickCommand kCommandTag = kPickUser + 1;     // Space
inline constexpr PickCommand kCommandInsert = kPickUser + 2;  // Alt-I, Ins
inline constexpr PickCommand kCommandDelete = kPickUser + 3;  // Alt-D, Del
inline constexpr PickCommand kCommandClear = kPickUser + 4;   // Alt-C, Ctrl-L
inline constexpr PickCommand kCommandProcess = kPickSelect;   // F10 selects
inline constexpr PickCommand kCommandHelp = kPickUser + 5;      // F1, ?
inline constexpr PickCommand kCommandFind = kPickUser + 6;      // /, Ctrl-F
inline constexpr PickCommand kCommandFindNext = kPickUser + 7;  // F3
inline constexpr PickCommand kCommandPreview = kPickUser + 8;   // F2
inline constexpr KeyWord kKeyF2 = ExtendedKey(0x3C);
// A click on "F10-Process" in the key bar: a click lands by mistake more easily than a
// key, so it asks first. No keyboard sends this word.
inline constexpr KeyWord kKeyProcessClicked = 0xF500;
inline constexpr PickCommand kCommandProcessClicked = kPickUser + 9;
// The digit keys 0 to 9: kCommandDigit0 + the digit.
inline constexpr PickCommand kCommandDigit0 = kPickUser + 10;

// The kit's default table with the program's keys added in the order Space, Alt-I,
// Alt-D, Alt-C, F10, and Enter disabled; then the keys that need no Alt (Ins, Del,
// Ctrl-L), help, find and the digits.
PickKeys MakeProgramKeyTable();

}  // namespace talvorn
