#pragma once
// The session marker: written at start, removed only by a clean exit, so that the next start
// knows whether this one ended cleanly.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace pinlet {

inline constexpr std::string_view session_marker_name = "session-active";

// Whether the marker was there (the previous run did not end cleanly); writes it anew with the
// current local time. Fails with the file system's text.
std::expected<bool, std::string> begin_session(const std::filesystem::path& data_dir);

// Removes the marker; a missing marker or a failure is ignored.
void end_session(const std::filesystem::path& data_dir);

}  // namespace pinlet
