#pragma once
// Who the program says it is, and the limit every part of it shares.
#include <cstdint>

namespace talvorn {

inline constexpr const char* kProgramName = "Talvorn v3.09";
// First line of TALVORN.ERR's and TALVORN.LOG's header blocks.
inline constexpr const char* kBanner = "Talvorn v3.09 - Wildcat! conference maintenance";

// A user record holds values for at most this many conferences, and message file names
// carry three digits: a bigger board cannot be renumbered without corrupting every user.
inline constexpr unsigned kMaxConferences = 1000;

}  // namespace talvorn
