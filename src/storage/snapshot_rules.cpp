/*
 * Provides the text checks and refusal messages shared by the import normaliser and validator.
 * Dates are read as fixed-width digit fields and checked against month lengths under the Gregorian
 * leap rule, so a 29 February in a common year fails. The time-of-day check instead reads through
 * read_unsigned, which accepts a leading plus sign, while the date-time check accepts digits only.
 * The message builders put the limits from `rules` into the refusal texts.
 */
#include "storage/snapshot_rules.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

namespace pinlet::storage {
namespace {

// An unsigned decimal of exactly the text's bytes; a leading plus sign is accepted.
std::optional<unsigned> read_unsigned(std::string_view text) {
  // One leading '+' is removed, so "+5" reads 5, while "++5" and "-5" are refused here.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.starts_with('-') || text.starts_with('+')) return std::nullopt;
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed and must fit: "1a" is refused, and so is a value larger than
  // `unsigned`.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool is_digits(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// Exactly `width` digits at `at`, read as a number.
std::optional<int> fixed_digits(std::string_view text, std::size_t at, std::size_t width) {
  // The bounds are checked before substr, so a text that is too short gives nullopt instead of a
  // partial read.
  if (at + width > text.size() || !is_digits(text.substr(at, width))) return std::nullopt;
  int value = 0;
  for (char c : text.substr(at, width)) value = value * 10 + (c - '0');
  return value;
}

int days_in_month(int year, int month) {
  static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // For example, 2000 is a leap year and 1900 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // `month` must be 1 to 12. is_valid_date_time checks this before it calls.
  return month == 2 && leap ? 29 : days[static_cast<std::size_t>(month - 1)];
}

bool is_valid_offset(std::string_view zone) {
  if (zone == "Z" || zone == "z") return true;
  // "+05:30" passes, while "+0530" fails on its size.
  if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':') return false;
  const auto hours = fixed_digits(zone, 1, 2);
  const auto minutes = fixed_digits(zone, 4, 2);
  return hours && minutes && *hours <= 23 && *minutes <= 59;
}

}  // namespace

std::string newer_version_text(std::int64_t version) {
  return "数据版本 " + std::to_string(version) + " 高于当前支持的版本 " + std::to_string(rules::current_schema_version);
}

std::string too_large_json_text() {
  // Integer division, so a limit that is not a whole number of MB is shown rounded down.
  return "导入数据不能超过 " + std::to_string(rules::max_import_json_bytes / (1024 * 1024)) + " MB";
}

std::string too_many_todos_text() {
  // The message states the count in units of 万, so a limit that is not a multiple of 10 000 would
  // be misstated. The assert stops the build in that case.
  static_assert(rules::max_import_todos % 10'000 == 0, "said in units of ten thousand (万)");
  return "待办不能超过 " + std::to_string(rules::max_import_todos / 10'000) + " 万条";
}

bool is_valid_time_of_day(std::string_view text) {
  // The split is at the first colon, so "12:30:00" leaves "30:00" for the minutes and is refused
  // on its width.
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view hour_text = text.substr(0, colon);
  const std::string_view minute_text = text.substr(colon + 1);
  // Widths are counted in bytes before parsing, so "+9" is two bytes and reads as 9.
  if (hour_text.size() != 2 || minute_text.size() != 2) return false;
  const auto hour = read_unsigned(hour_text);
  const auto minute = read_unsigned(minute_text);
  return hour && minute && *hour <= 23 && *minute <= 59;
}

bool is_tag_color(std::string_view text) {
  const auto is_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
  return text.size() == 7 && text.starts_with('#') && std::ranges::all_of(text.substr(1), is_hex);
}

bool is_valid_date_time(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS, then an optional fraction, then an optional offset.
  if (text.size() < 19 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't') ||
      text[13] != ':' || text[16] != ':') {
    return false;
  }
  const auto year = fixed_digits(text, 0, 4);
  const auto month = fixed_digits(text, 5, 2);
  const auto day = fixed_digits(text, 8, 2);
  const auto hour = fixed_digits(text, 11, 2);
  const auto minute = fixed_digits(text, 14, 2);
  const auto second = fixed_digits(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return false;
  if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month)) return false;
  if (*hour > 23 || *minute > 59 || *second > 60) return false;  // 60: a leap second

  std::string_view rest = text.substr(19);
  if (rest.starts_with('.')) {
    // Digits are counted from the byte after the dot. A dot with no digits leaves end at 1 and is
    // refused.
    const std::size_t digits = rest.find_first_not_of("0123456789", 1);
    const std::size_t end = digits == std::string_view::npos ? rest.size() : digits;
    if (end == 1) return false;
    rest.remove_prefix(end);
  }
  // After the optional fraction, only nothing or one offset may remain, e.g. ":00.5+08:00" ends
  // well.
  return rest.empty() || is_valid_offset(rest);
}

}  // namespace pinlet::storage
