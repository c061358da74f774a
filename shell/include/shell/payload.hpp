#pragma once
// The JSON text a page sends, read into a Json value safely: bounded nesting, well-formed
// UTF-8, no exception, and byte arrays turned into Json binary values.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/invocation.hpp"

namespace shell {

inline constexpr int max_payload_depth = 128;
// Byte arrays (a page's Uint8Array arguments) travel beside the JSON text, which holds
// {"$pinlet.bytes": N} in place of the N-th of them.
inline constexpr std::string_view bytes_marker = "$pinlet.bytes";

std::expected<Json, std::string> parse_page_json(std::string_view text,
                                                 std::span<std::vector<std::uint8_t>> byte_arrays = {});

// A page's string may hold half of a surrogate pair (a text cut between the two), which its
// JSON writer escapes as a lone \uD800-\uDFFF that no JSON reader takes. Each such escape
// becomes \uFFFD in place (the same length), so one bad character never costs the whole call.
void replace_lone_surrogate_escapes(std::string& text);

// A call's text in its plain form, {"command": "...", "args": {...}}, split without parsing the
// arguments that `as_text` names: those stay text (views into `text`), the others are parsed.
// Nullopt for any other form or when no argument is named: the text is then parsed whole, and
// that reading gives every error.
using ArgumentFilter = std::function<bool(std::string_view command, std::string_view key)>;
struct SplitCall {
  std::string command;
  Json arguments = Json::object();
  std::map<std::string, std::string_view, std::less<>> texts;
};
std::optional<SplitCall> split_call(std::string_view text, const ArgumentFilter& as_text);
// How deep an argument's value may nest: the call's object and its arguments hold it.
inline constexpr int max_argument_depth = max_payload_depth - 2;

// A call that carries bytes comes as one request body: the call's JSON text, then each byte
// array, end to end, `lengths` long each (the text's first). Lengths that do not cover the body
// exactly are refused; with none, the whole body is the text.
struct CallBody {
  std::string text;
  std::vector<std::vector<std::uint8_t>> byte_arrays;
};
std::expected<CallBody, std::string> split_call_body(std::string body, std::span<const std::size_t> lengths);

// The answer to a page, serialised; invalid UTF-8 in a string is an error, not a crash.
std::expected<std::string, std::string> serialise_for_page(const Json& value);

// JSON text (well-formed UTF-8) in the form the page's engine holds in fewer bytes: as it is,
// or with every character past ASCII written as its \u escape, which reads as the same value.
// The engine keeps a text with any character past U+00FF at two bytes a character, a text of
// ASCII at one; the escapes are taken when they come to less than that.
std::string narrowed_for_page(std::string text);

}  // namespace shell
