#pragma once
// Hashing for maps keyed by std::string that are looked up by a part of a longer text
// (a string_view) without copying it: use with std::equal_to<>.
#include <cstddef>
#include <functional>
#include <string_view>

namespace talvorn {

struct StringViewHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

}  // namespace talvorn
