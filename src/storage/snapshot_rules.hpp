#pragma once
// The value sets and ranges that imported records must keep; shared by the import normaliser
// (which repairs) and the import validator (which refuses).

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pinlet::storage::rules {

inline constexpr std::array<std::string_view, 4> preset_repeat_rules{"daily", "weekdays", "weekly", "monthly"};
inline constexpr std::array<std::string_view, 3> filter_scopes{"today", "week", "month"};
inline constexpr std::array<std::string_view, 4> filter_list_filters{"open", "today", "overdue", "undated"};
inline constexpr std::array<std::string_view, 3> filter_reminders{"all", "with", "without"};
inline constexpr std::array<std::string_view, 3> reminder_kinds{"advance", "follow_up", "custom"};
inline constexpr std::array<std::string_view, 3> reminder_statuses{"scheduled", "fired", "dismissed"};

inline bool is_allowed(std::span<const std::string_view> allowed, std::string_view value) {
  return std::ranges::find(allowed, value) != allowed.end();
}

struct Range {
  std::int64_t min;
  std::int64_t max;
  bool contains(std::int64_t value) const { return value >= min && value <= max; }
  std::int64_t clamp(std::int64_t value) const { return std::clamp(value, min, max); }
};

inline constexpr Range priority{0, 3};
inline constexpr Range due_offset_days{0, 365};
inline constexpr Range offset_minutes{1, 525'600};
inline constexpr Range repeat_interval_minutes{5, 10'080};
inline constexpr Range repeat_remaining{0, 12};

inline constexpr std::size_t max_name_length = 30;
inline constexpr std::size_t max_template_title_length = 120;
inline constexpr std::size_t max_template_notes_length = 2'000;
inline constexpr std::size_t max_reminder_label_length = 60;
inline constexpr std::size_t max_quick_add_presets = 12;
inline constexpr std::size_t max_saved_filters = 20;
inline constexpr std::size_t reminders_per_todo = 20;

inline constexpr std::int64_t current_schema_version = 8;

// The largest import, as a database file or as the JSON text of a snapshot.
inline constexpr std::size_t max_import_bytes = 32 * 1024 * 1024;
// The most to-dos an import may leave, trashed ones included: the panel works with every to-do
// in memory, and a million would take it a minute and hundreds of megabytes to take in.
inline constexpr std::size_t max_import_todos = 100'000;

}  // namespace pinlet::storage::rules

namespace pinlet::storage {

// The refusal of data written by a later version.
std::string newer_version_text(std::int64_t version);

// The refusal of an import that would leave more than max_import_todos to-dos.
std::string too_many_todos_text();

// "HH:MM" with a two-byte hour up to 23 and a two-byte minute up to 59 ("+9:30" passes).
bool is_valid_time_of_day(std::string_view text);

// "#" and six hexadecimal digits in either case: the only colour a tag may carry into a style.
bool is_tag_color(std::string_view text);

// A date and time in RFC 3339 form with seconds, optionally a fraction, and an offset or none
// (local time, as the page writes it).
bool is_valid_date_time(std::string_view text);

}  // namespace pinlet::storage
