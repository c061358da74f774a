#pragma once
// Local time stamps in file names, and reading RFC 3339 times back (format_rfc3339 writes them).

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace pinlet::storage {

using Clock = std::chrono::system_clock;

// "%Y%m%d-%H%M%S" in local time.
std::string local_file_stamp(Clock::time_point instant);
// "%Y%m%d-%H%M%S-%3f" in local time: milliseconds as three digits without a dot.
std::string local_file_stamp_millis(Clock::time_point instant);

// An RFC 3339 time with an offset (or Z) as an instant; nothing for any other text.
std::optional<Clock::time_point> parse_rfc3339(std::string_view text);

}  // namespace pinlet::storage
