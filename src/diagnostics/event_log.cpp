#include "diagnostics/event_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <system_error>

#include "storage/file_io.hpp"
#include "storage/first_run.hpp"

namespace pinlet::diagnostics {

namespace {

// The main thread and save tasks both write; one writer at a time keeps rotation from racing.
std::mutex log_mutex;

std::filesystem::path rotation(const std::filesystem::path& folder, int n) {
  return folder / ("pinlet.log." + std::to_string(n));
}

bool rotate(const std::filesystem::path& folder) {
  std::error_code failure;
  std::filesystem::remove(rotation(folder, 3), failure);
  if (failure) return false;
  for (int n = 2; n >= 1; --n) {
    if (!std::filesystem::exists(rotation(folder, n), failure)) continue;
    std::filesystem::rename(rotation(folder, n), rotation(folder, n + 1), failure);
    if (failure) return false;
  }
  std::filesystem::rename(folder / "pinlet.log", rotation(folder, 1), failure);
  return !failure;
}

void append_line(const std::filesystem::path& file, const std::string& line) {
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  // One write: the whole line or, on a short write, what the system took.
  [[maybe_unused]] auto written = ::write(fd, line.data(), line.size());
  ::close(fd);
}

}  // namespace

std::filesystem::path logs_dir(const std::filesystem::path& data_dir) { return data_dir / "logs"; }

void log_event(const std::filesystem::path& data_dir, std::string_view event, const nlohmann::json& context) {
  std::string line;
  try {
    nlohmann::json entry = {{"at", storage::now_rfc3339()}, {"context", context}, {"event", event}};
    line = entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  } catch (...) {
    return;  // no clock or no memory: drop the line
  }

  std::lock_guard lock(log_mutex);
  std::filesystem::path folder = logs_dir(data_dir);
  if (!storage::create_folders(folder)) return;  // a link in the folder's place is not written through
  std::error_code failure;
  std::filesystem::path current = folder / "pinlet.log";
  std::uintmax_t size = std::filesystem::file_size(current, failure);
  if (!failure && size >= kLogRotateBytes && !rotate(folder)) return;
  append_line(current, line);
}

}  // namespace pinlet::diagnostics
