#include "lib/session.hpp"

#include <fstream>
#include <system_error>

#include "storage/first_run.hpp"

namespace pinlet {

std::expected<bool, std::string> begin_session(const std::filesystem::path& data_dir) {
  const auto marker = data_dir / session_marker_name;
  std::error_code error;
  const bool previous_exit_unclean = std::filesystem::exists(marker, error);
  if (error) return std::unexpected(error.message());
  std::ofstream file(marker, std::ios::binary | std::ios::trunc);
  file << storage::now_rfc3339();
  file.close();
  if (!file) return std::unexpected("cannot write " + marker.string());
  return previous_exit_unclean;
}

void end_session(const std::filesystem::path& data_dir) {
  std::error_code ignored;
  std::filesystem::remove(data_dir / session_marker_name, ignored);
}

}  // namespace pinlet
