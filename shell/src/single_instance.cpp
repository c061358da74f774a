#include "shell/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include <glib.h>

namespace shell {

namespace {

constexpr std::string_view show_request = "show\n";
constexpr std::string_view acknowledgement = "ok\n";

std::string errno_text(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

bool peer_is_same_user(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid();
}

bool wait_readable(int fd, int timeout_ms) {
  pollfd watched{fd, POLLIN, 0};
  return ::poll(&watched, 1, timeout_ms) == 1;
}

std::expected<sockaddr_un, std::string> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof address.sun_path) return std::unexpected("socket path too long: " + path.string());
  std::memcpy(address.sun_path, path.c_str(), path.native().size());
  return address;
}

// Tells the running instance to show itself. It may hold the lock before its socket listens,
// so connecting is retried for a short while.
std::expected<void, std::string> ask_running_instance(const std::filesystem::path& socket_path) {
  auto address = socket_address(socket_path);
  if (!address) return std::unexpected(address.error());
  for (int attempt = 0; attempt < 50; ++attempt) {
    Fd connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (connection.get() < 0) return std::unexpected(errno_text("socket"));
    if (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
      if (!peer_is_same_user(connection.get())) return std::unexpected("the running instance belongs to another user");
      if (::send(connection.get(), show_request.data(), show_request.size(), MSG_NOSIGNAL) < 0) {
        return std::unexpected(errno_text("send"));
      }
      char answer[8];
      if (wait_readable(connection.get(), 2000)) (void)::recv(connection.get(), answer, sizeof answer, 0);
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::unexpected(errno_text("connect to the running instance"));
}

}  // namespace

InstanceLock::InstanceLock(int lock_fd, int socket_fd, std::filesystem::path socket_path)
    : lock_fd_(lock_fd), socket_fd_(socket_fd), socket_path_(std::move(socket_path)) {}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : lock_fd_(std::exchange(other.lock_fd_, -1)),
      socket_fd_(std::exchange(other.socket_fd_, -1)),
      socket_path_(std::move(other.socket_path_)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    release();
    lock_fd_ = std::exchange(other.lock_fd_, -1);
    socket_fd_ = std::exchange(other.socket_fd_, -1);
    socket_path_ = std::move(other.socket_path_);
  }
  return *this;
}

InstanceLock::~InstanceLock() { release(); }

void InstanceLock::release() {
  if (socket_fd_ >= 0) {
    ::close(socket_fd_);
    ::unlink(socket_path_.c_str());
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);  // closing drops the flock
  socket_fd_ = lock_fd_ = -1;
}

std::expected<std::filesystem::path, std::string> instance_dir(const std::string& identifier) {
  std::filesystem::path dir = std::filesystem::path(g_get_user_runtime_dir()) / identifier;
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(errno_text("mkdir " + dir.string()));
  struct stat info{};
  if (::lstat(dir.c_str(), &info) != 0) return std::unexpected(errno_text("stat " + dir.string()));
  // Someone else's folder, or a link to one, would let another user answer for us.
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
    return std::unexpected(dir.string() + " is not a folder of this user");
  }
  if ((info.st_mode & 0777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) return std::unexpected(errno_text("chmod " + dir.string()));
  return dir;
}

std::expected<InstanceClaim, std::string> claim_single_instance(const std::string& identifier) {
  auto dir = instance_dir(identifier);
  if (!dir) return std::unexpected(dir.error());
  auto socket_path = *dir / "instance.sock";
  auto lock_path = *dir / "instance.lock";

  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.get() < 0) return std::unexpected(errno_text("open " + lock_path.string()));
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return std::unexpected(errno_text("lock " + lock_path.string()));
    auto asked = ask_running_instance(socket_path);
    if (!asked) return std::unexpected(asked.error());
    return HandedOver{};
  }

  auto address = socket_address(socket_path);
  if (!address) return std::unexpected(address.error());
  ::unlink(socket_path.c_str());  // left by an instance that crashed; we hold the lock now
  Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (listener.get() < 0) return std::unexpected(errno_text("socket"));
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      ::listen(listener.get(), 8) != 0) {
    return std::unexpected(errno_text("listen on " + socket_path.string()));
  }
  return InstanceLock(lock.release(), listener.release(), socket_path);
}

bool accept_show_request(int socket_fd) {
  Fd peer(::accept4(socket_fd, nullptr, nullptr, SOCK_CLOEXEC));
  if (peer.get() < 0 || !peer_is_same_user(peer.get())) return false;
  char request[16] = {};
  if (!wait_readable(peer.get(), 500)) return false;
  auto received = ::recv(peer.get(), request, sizeof request - 1, 0);
  if (received <= 0 || std::string_view(request, static_cast<std::size_t>(received)) != show_request) return false;
  (void)::send(peer.get(), acknowledgement.data(), acknowledgement.size(), MSG_NOSIGNAL);
  return true;
}

}  // namespace shell
