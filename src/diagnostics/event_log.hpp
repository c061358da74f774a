#pragma once
// The JSON-lines event log in the data directory's logs folder, rotated by size.

#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pinlet::diagnostics {

inline constexpr std::uintmax_t kLogRotateBytes = 524'288;

std::filesystem::path logs_dir(const std::filesystem::path& data_dir);

// Appends {"at","context","event"} as one compact line to logs/pinlet.log, first rotating a
// log of kLogRotateBytes or more to pinlet.log.1 .. .3. Never fails its caller: any failure
// drops the line. Safe to call from several threads.
void log_event(const std::filesystem::path& data_dir, std::string_view event, const nlohmann::json& context);

}  // namespace pinlet::diagnostics
