#include "shell/payload.hpp"

#include <array>
#include <exception>

namespace shell {

namespace {

struct TooDeep {};

// A marked object {"$pinlet.bytes": "<base64>"} becomes a binary value; anything else stays.
bool replace_marked_bytes(Json& object) {
  if (object.size() != 1) return true;
  auto marked = object.find(bytes_marker);
  if (marked == object.end() || !marked->is_string()) return true;
  auto bytes = decode_base64(marked->get_ref<const std::string&>());
  if (!bytes) throw std::runtime_error(bytes.error());
  object = Json::binary(std::move(*bytes));
  return true;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text) {
  static constexpr auto values = [] {
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
  }();
  if (text.size() % 4 != 0) return std::unexpected("invalid base64: length is not a multiple of 4");
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    bool last = at + 4 == text.size();
    int padding = last ? (text[at + 3] == '=') + (text[at + 2] == '=') : 0;
    if (padding == 1 && text[at + 2] == '=') return std::unexpected("invalid base64: bad padding");
    std::uint32_t group = 0;
    for (int i = 0; i < 4; ++i) {
      std::int8_t value = i >= 4 - padding ? 0 : values[static_cast<unsigned char>(text[at + i])];
      if (value < 0) return std::unexpected("invalid base64: unexpected character");
      group = group << 6 | static_cast<std::uint32_t>(value);
    }
    bytes.push_back(static_cast<std::uint8_t>(group >> 16));
    if (padding < 2) bytes.push_back(static_cast<std::uint8_t>(group >> 8));
    if (padding < 1) bytes.push_back(static_cast<std::uint8_t>(group));
  }
  return bytes;
}

std::expected<Json, std::string> parse_page_json(std::string_view text) {
  try {
    return Json::parse(text, [](int depth, Json::parse_event_t event, Json& value) {
      if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
          depth >= max_payload_depth) {
        throw TooDeep{};
      }
      return event != Json::parse_event_t::object_end || replace_marked_bytes(value);
    });
  } catch (const TooDeep&) {
    return std::unexpected("invalid payload: nested deeper than " + std::to_string(max_payload_depth) + " levels");
  } catch (const Json::parse_error& error) {
    return std::unexpected(std::string("invalid payload: ") + error.what());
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
