#pragma once
// The JSON text a page sends, read into a Json value safely: bounded nesting, well-formed
// UTF-8, and byte arrays carried as base64 in a marked object turned into Json binary values.

#include <expected>
#include <string>
#include <string_view>

#include "shell/invocation.hpp"

namespace shell {

inline constexpr int max_payload_depth = 128;
// {"$pinlet.bytes": "<base64>"} is how the bridge sends a typed array.
inline constexpr std::string_view bytes_marker = "$pinlet.bytes";

std::expected<Json, std::string> parse_page_json(std::string_view text);

// Strict standard base64 (padding required); nothing on bad input.
std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text);

// The answer to a page, serialised; invalid UTF-8 in a string is an error, not a crash.
std::expected<std::string, std::string> serialise_for_page(const Json& value);

}  // namespace shell
