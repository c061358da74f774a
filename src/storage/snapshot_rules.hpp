#pragma once
// What imported records must keep, shared by the import normaliser (which repairs) and the import
// validator (which refuses): the limits the page keeps too (generated), and the import's own.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/snapshot_limits.hpp"

namespace pinlet::storage::rules {

// The largest database file an import takes.
inline constexpr std::size_t max_import_bytes = 32 * 1024 * 1024;
// The largest JSON text of a snapshot an import takes: the program's own export of the most
// to-dos an import may leave (max_import_todos, trashed ones included), each at its limits.
inline constexpr std::size_t max_import_json_bytes = max_import_todos * import_bytes_per_todo;

}  // namespace pinlet::storage::rules

namespace pinlet::storage {

// The refusal of data written by a later version.
std::string newer_version_text(std::int64_t version);

// The refusal of an import that would leave more than max_import_todos to-dos.
std::string too_many_todos_text();

// The refusal of a snapshot's JSON text over max_import_json_bytes.
std::string too_large_json_text();

// "HH:MM" with a two-byte hour up to 23 and a two-byte minute up to 59 ("+9:30" passes).
bool is_valid_time_of_day(std::string_view text);

// "#" and six hexadecimal digits in either case: the only colour a tag may carry into a style.
bool is_tag_color(std::string_view text);

// A date and time in RFC 3339 form with seconds, optionally a fraction, and an offset or none
// (local time, as the page writes it).
bool is_valid_date_time(std::string_view text);

}  // namespace pinlet::storage
