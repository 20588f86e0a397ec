#pragma once
// The commands the driver adds to the pick list's key table, and the table itself.
#include "screen/pick_list.h"

namespace talvorn {

inline constexpr PickCommand kCommandTag = kPickUser + 1;     // Space
inline constexpr PickCommand kCommandInsert = kPickUser + 2;  // Alt-I
inline constexpr PickCommand kCommandDelete = kPickUser + 3;  // Alt-D
inline constexpr PickCommand kCommandClear = kPickUser + 4;   // Alt-C
inline constexpr PickCommand kCommandProcess = kPickSelect;   // F10 selects

// The kit's default table with the program's keys added in the order Space, Alt-I,
// Alt-D, Alt-C, F10, and Enter disabled.
PickKeys MakeProgramKeyTable();

}  // namespace talvorn
