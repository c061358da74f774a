/*
 * Builds the exports folder path and timestamped ".json" file names for exports in the data
 * directory.
 */
#include "storage/exports.hpp"

namespace pinlet::storage {

std::filesystem::path exports_dir(const std::filesystem::path& data_dir) { return data_dir / "exports"; }

std::string export_file_name(std::string_view prefix, Clock::time_point instant) {
  return std::string(prefix) + local_file_stamp_millis(instant) + ".json";
}

}  // namespace pinlet::storage
