#pragma once
// The exports folder of the data directory: JSON exports, backup copies, diagnostics reports.

#include <filesystem>
#include <string>
#include <string_view>

#include "storage/time_stamps.hpp"

namespace pinlet::storage {

std::filesystem::path exports_dir(const std::filesystem::path& data_dir);

// `prefix` + "%Y%m%d-%H%M%S-%3f" (local time) + ".json".
std::string export_file_name(std::string_view prefix, Clock::time_point instant);

}  // namespace pinlet::storage
