#include "shell/payload.hpp"

#include <array>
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

constexpr auto base64_values = [] {
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}();

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::unexpected("invalid base64: length is not a multiple of 4");
  std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 - padding);
  std::size_t out = 0;
  for (std::size_t at = 0; at < text.size(); at += 4) {
    bool last = at + 4 == text.size();
    std::uint32_t group = 0;
    int bad = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      bool padded = last && i >= 4 - padding;
      std::int8_t value = padded ? 0 : base64_values[static_cast<unsigned char>(text[at + i])];
      bad |= value;  // negative when any character is outside the alphabet
      group = group << 6 | static_cast<std::uint32_t>(value & 63);
    }
    if (bad < 0) return std::unexpected("invalid base64: unexpected character");
    for (std::size_t k = 0, count = last ? 3 - padding : 3; k < count; ++k) {
      bytes[out++] = static_cast<std::uint8_t>(group >> (16 - 8 * k));
    }
  }
  return bytes;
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

std::expected<std::string, std::string> serialise_for_page(const Json& value) {
  try {
    return value.dump();
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

}  // namespace shell
