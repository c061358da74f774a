#include "shell/payload.hpp"

#include <algorithm>
#include <exception>

namespace shell {

namespace {

// Whether arrays and objects nest at most `limit` deep, checked before parsing so that no
// parser or destructor recursion can go deeper. Brackets inside strings do not count.
bool nesting_within(std::string_view text, int limit) {
  int depth = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    char c = text[at];
    if (c == '"') {
      for (++at;; at += 2) {  // a backslash skips the character after it
        at = text.find_first_of("\"\\", at);
        if (at == std::string_view::npos) return true;  // unterminated: the parser refuses it
        if (text[at] == '"') break;
      }
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// The code unit of the escape \uXXXX that starts at `at`, if it is one.
std::optional<unsigned> escaped_unit(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (char digit : text.substr(at + 2, 4)) {
    unsigned value;
    if (digit >= '0' && digit <= '9') value = static_cast<unsigned>(digit - '0');
    else if (digit >= 'a' && digit <= 'f') value = static_cast<unsigned>(digit - 'a' + 10);
    else if (digit >= 'A' && digit <= 'F') value = static_cast<unsigned>(digit - 'A' + 10);
    else return std::nullopt;
    unit = unit * 16 + value;
  }
  return unit;
}

bool is_high_surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

struct ByteArrays {
  std::span<std::vector<std::uint8_t>> arrays;
  std::vector<bool> taken = std::vector<bool>(arrays.size());

  // Replaces every marker below `value` with its byte array, each array used once.
  std::expected<void, std::string> place(Json& value) {
    if (value.is_array()) {
      for (Json& element : value) {
        if (auto placed = place(element); !placed) return placed;
      }
    } else if (value.is_object()) {
      auto marker = value.find(bytes_marker);
      if (value.size() == 1 && marker != value.end() && marker->is_number_unsigned()) {
        auto index = marker->get<std::uint64_t>();
        if (index >= arrays.size() || taken[index]) return std::unexpected("invalid payload: no byte array " + std::to_string(index));
        taken[index] = true;
        value = Json::binary(std::move(arrays[index]));
        return {};
      }
      for (auto& [key, member] : value.items()) {
        if (auto placed = place(member); !placed) return placed;
      }
    }
    return {};
  }
};

// Walks the outline of a call's text: its punctuation, its keys and the extent of each value,
// matching brackets outside strings. What lies within a value is left to the parser.
class Outline {
 public:
  explicit Outline(std::string_view text) : text_(text) {}

  bool take(char c) {
    skip_space();
    if (at_ == text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  bool at_end() {
    skip_space();
    return at_ == text_.size();
  }

  // A string, quotes included.
  std::optional<std::string_view> string() {
    skip_space();
    std::size_t start = at_;
    if (at_ == text_.size() || text_[at_] != '"') return std::nullopt;
    for (++at_;; at_ += 2) {  // a backslash skips the character after it
      at_ = text_.find_first_of("\"\\", at_);
      if (at_ == std::string_view::npos) return std::nullopt;
      if (text_[at_] == '"') break;
    }
    return text_.substr(start, ++at_ - start);
  }

  // A key as its decoded text.
  std::optional<std::string> key() {
    auto quoted = string();
    if (!quoted || !take(':')) return std::nullopt;
    Json key = Json::parse(*quoted, nullptr, false);
    if (!key.is_string()) return std::nullopt;
    return key.get<std::string>();
  }

  std::optional<std::string_view> value() {
    skip_space();
    if (at_ == text_.size()) return std::nullopt;
    char first = text_[at_];
    if (first == '"') return string();
    std::size_t start = at_;
    if (first == '{' || first == '[') {
      for (int depth = 0; at_ < text_.size();) {
        char c = text_[at_];
        if (c == '"') {
          if (!string()) return std::nullopt;
          continue;
        }
        ++at_;
        if (c == '{' || c == '[') ++depth;
        else if ((c == '}' || c == ']') && --depth == 0) return text_.substr(start, at_ - start);
      }
      return std::nullopt;
    }
    // A literal or a number; anything else (a byte-order mark) is left to the whole reading.
    if (first != '-' && first != 't' && first != 'f' && first != 'n' && (first < '0' || first > '9')) return std::nullopt;
    at_ = std::min(text_.find_first_of(",}] \t\n\r", at_), text_.size());
    return text_.substr(start, at_ - start);
  }

 private:
  void skip_space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// The arguments' object: each key once, each value's text.
std::optional<std::vector<std::pair<std::string, std::string_view>>> argument_texts(Outline& outline) {
  std::vector<std::pair<std::string, std::string_view>> arguments;
  if (!outline.take('{')) return std::nullopt;
  if (outline.take('}')) return arguments;
  do {
    auto key = outline.key();
    auto value = key ? outline.value() : std::nullopt;
    if (!value || std::ranges::any_of(arguments, [&](const auto& each) { return each.first == *key; })) {
      return std::nullopt;
    }
    arguments.emplace_back(std::move(*key), *value);
  } while (outline.take(','));
  if (!outline.take('}')) return std::nullopt;
  return arguments;
}

}  // namespace

std::expected<CallBody, std::string> split_call_body(std::string body, std::span<const std::size_t> lengths) {
  if (lengths.empty()) return CallBody{std::move(body), {}};
  std::size_t total = 0;
  for (std::size_t length : lengths) {
    if (length > body.size() - total) return std::unexpected("invalid call: the body is shorter than its parts");
    total += length;
  }
  if (total != body.size()) return std::unexpected("invalid call: the body is longer than its parts");
  CallBody call{body.substr(0, lengths[0]), {}};
  auto at = body.begin() + static_cast<std::ptrdiff_t>(lengths[0]);
  for (std::size_t length : lengths.subspan(1)) {
    auto end = at + static_cast<std::ptrdiff_t>(length);
    call.byte_arrays.emplace_back(at, end);
    at = end;
  }
  return call;
}

std::expected<Json, std::string> parse_page_json(std::string_view text, std::span<std::vector<std::uint8_t>> byte_arrays) {
  if (!nesting_within(text, max_payload_depth)) {
    return std::unexpected("invalid payload: nested deeper than " + std::to_string(max_payload_depth) + " levels");
  }
  try {
    Json value = Json::parse(text);
    if (!byte_arrays.empty()) {
      if (auto placed = ByteArrays{byte_arrays}.place(value); !placed) return std::unexpected(placed.error());
    }
    return value;
  } catch (const std::exception& error) {
    return std::unexpected(std::string("invalid payload: ") + error.what());
  }
}

void replace_lone_surrogate_escapes(std::string& text) {
  constexpr std::string_view replacement = "\\ufffd";
  // Backslashes occur only in escapes, so stepping from one escape to the next keeps the
  // reading in step: an escaped backslash is passed over whole.
  for (std::size_t at = text.find('\\'); at != std::string::npos; at = text.find('\\', at)) {
    auto unit = escaped_unit(text, at);
    if (!unit) {
      at += 2;
      continue;
    }
    if (is_high_surrogate(*unit)) {
      auto next = escaped_unit(text, at + 6);
      if (next && is_low_surrogate(*next)) {
        at += 12;
        continue;
      }
    }
    if (is_high_surrogate(*unit) || is_low_surrogate(*unit)) text.replace(at, replacement.size(), replacement);
    at += 6;
  }
}

std::optional<SplitCall> split_call(std::string_view text, const ArgumentFilter& as_text) {
  Outline outline(text);
  std::optional<std::string> command;
  std::optional<std::vector<std::pair<std::string, std::string_view>>> arguments;
  if (!outline.take('{')) return std::nullopt;
  do {
    auto key = outline.key();
    if (key == "command" && !command) {
      auto value = outline.value();
      Json name = value ? Json::parse(*value, nullptr, false) : Json();
      if (!name.is_string()) return std::nullopt;
      command = name.get<std::string>();
    } else if (key == "args" && !arguments) {
      arguments = argument_texts(outline);
      if (!arguments) return std::nullopt;
    } else {
      return std::nullopt;
    }
  } while (outline.take(','));
  if (!outline.take('}') || !outline.at_end() || !command || !arguments) return std::nullopt;

  SplitCall call;
  call.command = std::move(*command);
  for (const auto& [key, value] : *arguments) {
    if (as_text(call.command, key)) call.texts.emplace(key, value);
  }
  // A call with nothing left as text is read whole, so no argument of it is parsed twice.
  if (call.texts.empty()) return std::nullopt;
  for (auto& [key, value] : *arguments) {
    if (call.texts.contains(key)) continue;
    if (!nesting_within(value, max_argument_depth)) return std::nullopt;
    Json parsed = Json::parse(value, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    call.arguments[std::move(key)] = std::move(parsed);
  }
  return call;
}

namespace {

// How long a UTF-8 sequence is, from its first byte.
std::size_t sequence_length(unsigned char first) { return first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4; }

// The text's length with every character past ASCII escaped, and as the engine would hold it unescaped.
struct NarrowingCost {
  std::size_t escaped = 0;
  std::size_t wide = 0;  // zero when the engine would keep one byte a character anyway
};

NarrowingCost narrowing_cost(std::string_view text) {
  std::size_t escaped = 0, units = 0;
  bool past_latin1 = false;
  for (std::size_t at = 0; at < text.size();) {
    auto first = static_cast<unsigned char>(text[at]);
    if (first < 0x80) {
      ++escaped, ++units, ++at;
      continue;
    }
    std::size_t length = sequence_length(first);
    past_latin1 = past_latin1 || first > 0xC3;
    escaped += length == 4 ? 12 : 6;  // a character beyond the basic plane is a surrogate pair
    units += length == 4 ? 2 : 1;
    at += length;
  }
  return {escaped, past_latin1 ? 2 * units : 0};
}

void append_escape(std::string& text, unsigned unit) {
  static constexpr char hex[] = "0123456789abcdef";
  text += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) text += hex[(unit >> shift) & 0xF];
}

}  // namespace

std::string narrowed_for_page(std::string text) {
  auto cost = narrowing_cost(text);
  if (cost.escaped >= cost.wide) return text;
  std::string narrowed;
  narrowed.reserve(cost.escaped);
  for (std::size_t at = 0; at < text.size();) {
    auto first = static_cast<unsigned char>(text[at]);
    if (first < 0x80) {
      narrowed += text[at++];
      continue;
    }
    std::size_t length = sequence_length(first);
    unsigned code = first & (0x7F >> length);
    for (std::size_t next = 1; next < length && at + next < text.size(); ++next) {
      code = (code << 6) | (static_cast<unsigned char>(text[at + next]) & 0x3F);
    }
    at += length;
    if (code < 0x10000) {
      append_escape(narrowed, code);
    } else {
      append_escape(narrowed, 0xD800 + ((code - 0x10000) >> 10));
      append_escape(narrowed, 0xDC00 + ((code - 0x10000) & 0x3FF));
    }
  }
  return narrowed;
}

std::expected<std::string, std::string> serialise_for_page(const Json& value) {
  try {
    return value.dump();
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

}  // namespace shell
