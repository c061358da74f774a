#include "storage/path_text.hpp"

namespace pinlet::storage {

namespace {

// Length of the valid UTF-8 sequence at the start of `bytes`, or 0 when it is not one
// (overlong forms, surrogates and values above U+10FFFF included).
std::size_t valid_sequence_length(std::string_view bytes) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || bytes.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  if (length == 3 && lead == 0xE0 && byte(1) < 0xA0) return 0;  // overlong
  if (length == 3 && lead == 0xED && byte(1) > 0x9F) return 0;  // surrogate
  if (length == 4 && lead == 0xF0 && byte(1) < 0x90) return 0;  // overlong
  if (length == 4 && lead == 0xF4 && byte(1) > 0x8F) return 0;  // above U+10FFFF
  return length;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t length = valid_sequence_length(bytes);
    if (length == 0) return false;
    bytes.remove_prefix(length);
  }
  return true;
}

std::string path_text(const std::filesystem::path& path) {
  std::string_view bytes = path.native();
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    std::size_t length = valid_sequence_length(bytes);
    if (length == 0) {
      text += "\xEF\xBF\xBD";
      length = 1;
    } else {
      text.append(bytes.substr(0, length));
    }
    bytes.remove_prefix(length);
  }
  return text;
}

}  // namespace pinlet::storage
