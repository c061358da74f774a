#include "lib/data_folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

#include "shell/system_errors.hpp"

namespace pinlet {

namespace {

// The holder records its socket just after taking the lock; a second program that comes in
// between waits this long for it.
constexpr auto record_wait = std::chrono::seconds(5);
constexpr auto record_poll = std::chrono::milliseconds(50);

// What could not be done, said for the user, and the system's reason.
std::string errno_text(std::string_view what) { return std::string(what) + "（" + shell::system_error_text(errno) + "）"; }

// The recorded socket: one line, whole once its newline is there.
std::filesystem::path recorded_socket(int fd) {
  char text[4096];
  const ssize_t length = ::pread(fd, text, sizeof text, 0);
  if (length <= 0 || text[length - 1] != '\n') return {};
  return std::string(text, static_cast<std::size_t>(length - 1));
}

std::filesystem::path wait_for_recorded_socket(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + record_wait;
  for (;;) {
    auto socket = recorded_socket(fd);
    if (!socket.empty() || std::chrono::steady_clock::now() >= deadline) return socket;
    std::this_thread::sleep_for(record_poll);
  }
}

}  // namespace

DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DataFolderLock::~DataFolderLock() {
  if (fd_ >= 0) ::close(fd_);  // closing drops the lock
}

std::expected<void, std::string> DataFolderLock::record_show_socket(const std::filesystem::path& socket) const {
  const std::string line = socket.native() + "\n";
  if (::ftruncate(fd_, 0) != 0) return std::unexpected(errno_text("无法清空数据文件夹的锁文件"));
  if (::pwrite(fd_, line.data(), line.size(), 0) != static_cast<ssize_t>(line.size())) {
    return std::unexpected(errno_text("无法写入数据文件夹的锁文件"));
  }
  return {};
}

std::expected<DataFolderClaim, std::string> lock_data_folder(const std::filesystem::path& data_dir) {
  std::error_code error;
  std::filesystem::create_directories(data_dir, error);
  if (error) return std::unexpected(shell::system_error_text(error));
  const auto path = data_dir / data_folder_lock_name;
  // Close-on-exec: a child that outlived the program would hold the lock on.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(errno_text("无法打开 " + path.string()));
  DataFolderLock lock(fd);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return std::unexpected(errno_text("无法锁定 " + path.string()));
    return HeldByAnother{wait_for_recorded_socket(fd)};
  }
  // What an earlier holder recorded is stale; this one records its own shortly.
  if (::ftruncate(fd, 0) != 0) return std::unexpected(errno_text("无法清空 " + path.string()));
  return DataFolderClaim(std::move(lock));
}

}  // namespace pinlet
