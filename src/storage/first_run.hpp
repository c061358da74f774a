#pragma once
// Record ids, the current time as text, and the snapshot a user starts with.

#include <chrono>
#include <string>

#include "storage/records.hpp"

namespace pinlet::storage {

// 32 lower-case hex digits of a random version-4 UUID. Throws when the system has no random
// source, which abandons whatever asked for the id.
std::string new_record_id();

// Local time in RFC 3339 with a +HH:MM offset (never Z) and the shortest exact fraction
// (0, 3, 6 or 9 digits). Abandons (throws) when the clock reads before 1970.
std::string now_rfc3339();

// The same text for a given instant, in the process's local time zone (TZ).
std::string format_rfc3339(std::chrono::system_clock::time_point instant);

// The first-run snapshot: schema 8, the "待办" board, the "便签" board, one note, first-run settings.
AppSnapshot default_snapshot();

}  // namespace pinlet::storage
