#pragma once
// Record ids, the current time as text, and the snapshot a user starts with.

#include <string>

#include "storage/records.hpp"

namespace pinlet::storage {

// 32 lower-case hex digits of a random version-4 UUID.
std::string new_record_id();

// Local time in RFC 3339 with a +HH:MM offset (never Z) and the shortest exact fraction
// (0, 3, 6 or 9 digits).
std::string now_rfc3339();

// The first-run snapshot: schema 8, the "待办" board, the "便签" board, one note, first-run settings.
AppSnapshot default_snapshot();

}  // namespace pinlet::storage
