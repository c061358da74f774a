/*
 * Formats instants as local-time file stamps (YYYYMMDD-HHMMSS, optionally followed by -mmm
 * milliseconds). It also parses a strict RFC 3339 timestamp into a Clock time point. Parsing
 * checks each fixed-position digit field and separator, then an optional fraction and a required
 * zone.
 */
#include "storage/time_stamps.hpp"

#include <ctime>
#include <cstdio>

namespace pinlet::storage {

namespace {

struct LocalTime {
  std::tm fields{};
  long milliseconds = 0;
};

LocalTime to_local(Clock::time_point instant) {
  // Flooring to whole seconds keeps the millisecond part non-negative even for instants before the
  // epoch.
  auto whole = std::chrono::floor<std::chrono::seconds>(instant);
  LocalTime local;
  local.milliseconds = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(instant - whole).count());
  std::time_t seconds = Clock::to_time_t(whole);
  localtime_r(&seconds, &local.fields);
  return local;
}

std::string date_time_digits(const std::tm& t) {
  char text[32];
  // tm_year counts from 1900 and tm_mon from 0, hence the corrections.
  std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec);
  return text;
}

// Reads exactly `count` decimal digits at `pos`.
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t count) {
  // Text that is too short fails here, before any character is indexed.
  if (pos + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::string local_file_stamp(Clock::time_point instant) { return date_time_digits(to_local(instant).fields); }

std::string local_file_stamp_millis(Clock::time_point instant) {
  LocalTime local = to_local(instant);
  char millis[8];
  // Always three digits: 7 ms becomes "-007".
  std::snprintf(millis, sizeof millis, "-%03ld", local.milliseconds);
  return date_time_digits(local.fields) + millis;
}

std::optional<Clock::time_point> parse_rfc3339(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)
  auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
  auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  // Every digit field up to index 18 has succeeded at this point, so the text holds at least 19
  // characters and these indexes are in range.
  if (text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't') || text[13] != ':' ||
      text[16] != ':') {
    return std::nullopt;
  }
  std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                   std::chrono::day(static_cast<unsigned>(*day))};
  // date.ok() rejects days past the month's end. A second value of 60 is let through for leap
  // seconds.
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;

  std::size_t pos = 19;
  std::chrono::nanoseconds fraction{0};
  if (pos < text.size() && text[pos] == '.') {
    std::size_t first = ++pos;
    // The first fractional digit counts tenths, or 100,000,000 ns, so ".25" adds 250,000,000 ns.
    // Digits past the ninth add nothing once the scale reaches 0.
    long long scale = 100'000'000;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      fraction += std::chrono::nanoseconds((text[pos] - '0') * scale);
      scale /= 10;
      ++pos;
    }
    if (pos == first) return std::nullopt;
  }
  // The zone designator is required, so a timestamp without Z or an offset is refused.
  if (pos >= text.size()) return std::nullopt;
  std::chrono::minutes offset{0};
  if (text[pos] == 'Z' || text[pos] == 'z') {
    ++pos;
  } else if (text[pos] == '+' || text[pos] == '-') {
    auto offset_hours = digits(text, pos + 1, 2), offset_minutes = digits(text, pos + 4, 2);
    // The short-circuit reads text[pos + 3] only after the minutes field succeeded, which proves
    // the text is long enough.
    if (!offset_hours || !offset_minutes || text[pos + 3] != ':' || *offset_hours > 23 || *offset_minutes > 59) {
      return std::nullopt;
    }
    // "+08:00" gives 480 minutes. Subtracting the offset below turns the local clock reading into
    // UTC.
    offset = std::chrono::minutes(*offset_hours * 60 + *offset_minutes) * (text[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return std::nullopt;
  }
  // Any trailing characters make the whole text invalid.
  if (pos != text.size()) return std::nullopt;

  auto local = std::chrono::sys_days(date) + std::chrono::hours(*hour) + std::chrono::minutes(*minute) +
               std::chrono::seconds(*second) + fraction;
  return std::chrono::time_point_cast<Clock::duration>(local - offset);
}

}  // namespace pinlet::storage
