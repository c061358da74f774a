#pragma once

#include <string>
#include <string_view>

namespace notify_icon {

// Tooltips are kept to 127 UTF-16 code units, cut between characters (never inside a
// surrogate pair). Invalid UTF-8 is replaced, since the toolkit only draws valid text.
inline constexpr std::size_t max_tooltip_units = 127;

std::string clip_tooltip(std::string_view text);

}  // namespace notify_icon
