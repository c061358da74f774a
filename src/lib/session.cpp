/*
 * Keeps a marker file in the data folder that stands while a run is live. begin_session reports
 * whether one survived an earlier run, then creates a fresh one holding the start time.
 * end_session deletes it.
 */
#include "lib/session.hpp"

#include <fstream>
#include <system_error>

#include "shell/system_errors.hpp"
#include "storage/file_io.hpp"
#include "storage/first_run.hpp"

namespace pinlet {

std::expected<bool, std::string> begin_session(const std::filesystem::path& data_dir) {
  const auto marker = data_dir / session_marker_name;
  std::error_code error;
  // symlink_status counts a link at the marker's name as present even when it points nowhere.
  const bool previous_exit_unclean = std::filesystem::exists(std::filesystem::symlink_status(marker, error));
  // A missing marker is the normal clean case and is not an error.
  if (error && error != std::errc::no_such_file_or_directory) return std::unexpected(shell::system_error_text(error));
  // A file of its own, never written through a link found at its name.
  if (auto created = storage::create_new_file(marker); !created) return std::unexpected(storage::storage_error_reason(created.error()));
  std::ofstream file(marker, std::ios::binary | std::ios::trunc);
  file << storage::now_rfc3339();
  file.close();
  if (!file) return std::unexpected("无法写入 " + marker.string());
  return previous_exit_unclean;
}

void end_session(const std::filesystem::path& data_dir) {
  std::error_code ignored;
  std::filesystem::remove(data_dir / session_marker_name, ignored);
}

}  // namespace pinlet
