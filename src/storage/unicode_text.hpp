#pragma once
// Text measures for imported data: lengths in Unicode scalar values, Unicode white space and
// full lower-casing, so that limits and name clashes mean the same for every script.

#include <cstddef>
#include <string>
#include <string_view>

namespace pinlet::storage {

// Number of scalar values; an ill-formed UTF-8 sequence counts as one.
std::size_t scalar_count(std::string_view text);

// The text without leading and trailing White_Space characters (U+3000 included).
std::string_view trim_white_space(std::string_view text);

inline bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

// The first `limit` scalar values of the text.
std::string first_scalars(std::string_view text, std::size_t limit);

// Full Unicode lower-casing (root locale), e.g. for comparing names.
std::string full_lower_case(std::string_view text);

}  // namespace pinlet::storage
