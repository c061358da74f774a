#pragma once
// What imported records must keep, shared by the import normaliser (which repairs) and the import
// validator (which refuses): the limits the page keeps too (generated), and the import's own.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/snapshot_limits.hpp"

namespace pinlet::storage::rules {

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
