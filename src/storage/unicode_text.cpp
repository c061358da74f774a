/*
 * Measures UTF-8 text by Unicode scalar values with ICU. One private walker decodes the text with
 * U8_NEXT and hands each scalar, with its byte span, to a callback that may stop the walk early.
 * Counting, trimming and prefix-taking are each one such callback. Lower-casing instead converts
 * the whole text to an ICU UTF-16 string and back.
 */
#include "storage/unicode_text.hpp"

#include <cstdint>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace pinlet::storage {
namespace {

// Visits each scalar value with the byte offsets it spans; stops when `visit` returns false.
template <class Visit>
void for_each_scalar(std::string_view text, Visit visit) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t offset = 0;
  while (offset < length) {
    const std::int32_t start = offset;
    UChar32 scalar;
    // U8_NEXT moves offset past one sequence. For ill-formed bytes it yields a negative scalar and
    // still moves on, so each bad sequence is visited once.
    U8_NEXT(bytes, offset, length, scalar);
    if (!visit(scalar, static_cast<std::size_t>(start), static_cast<std::size_t>(offset))) return;
  }
}

// Negative values, which are ill-formed sequences, never count as white space, so trimming keeps
// them.
bool is_white_space(UChar32 scalar) { return scalar >= 0 && u_hasBinaryProperty(scalar, UCHAR_WHITE_SPACE); }

}  // namespace

std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for_each_scalar(text, [&](UChar32, std::size_t, std::size_t) { return ++count, true; });
  return count;
}

std::string_view trim_white_space(std::string_view text) {
  // begin starts at text.size() to mean no visible scalar yet. For "  ab " begin becomes 2 and end
  // 4, giving "ab". All-white or empty text leaves begin at size and end at 0, which gives an
  // empty view.
  std::size_t begin = text.size();
  std::size_t end = 0;
  for_each_scalar(text, [&](UChar32 scalar, std::size_t start, std::size_t stop) {
    if (!is_white_space(scalar)) {
      if (begin == text.size()) begin = start;
      end = stop;
    }
    return true;
  });
  return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

std::string first_scalars(std::string_view text, std::size_t limit) {
  std::size_t kept = 0;
  std::size_t end = 0;
  for_each_scalar(text, [&](UChar32, std::size_t, std::size_t stop) {
    // The walk stops once limit scalars are kept, so limit 0 gives "". For "héllo" with limit 2,
    // end is 3 (h takes 1 byte, é takes 2), giving "hé".
    if (kept == limit) return false;
    ++kept;
    end = stop;
    return true;
  });
  return std::string(text.substr(0, end));
}

std::string full_lower_case(std::string_view text) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  std::string lowered;
  // Full lower-casing may change the length: U+0130 becomes "i" plus a combining dot.
  unicode.toLower(icu::Locale::getRoot()).toUTF8String(lowered);
  return lowered;
}

}  // namespace pinlet::storage
