#pragma once
// One running instance per user and identifier: a lock file and a Unix socket in a 0700
// folder of the runtime directory (or of the temporary folder, when a socket path in the
// runtime directory would be too long). A second start tells the first to show itself and ends.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace shell {

// Owns the lock and the listening socket of the first instance.
class InstanceLock {
 public:
  InstanceLock() = default;
  InstanceLock(int lock_fd, int socket_fd, std::filesystem::path socket_path);
  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

  int socket_fd() const { return socket_fd_; }
  const std::filesystem::path& socket_path() const { return socket_path_; }
  bool held() const { return lock_fd_ >= 0; }

 private:
  void release();
  int lock_fd_ = -1;
  int socket_fd_ = -1;
  std::filesystem::path socket_path_;
};

struct HandedOver {};  // another instance runs and was asked to show itself

using InstanceClaim = std::variant<InstanceLock, HandedOver>;

// The folder of the lock and the socket, created 0700 and checked to be the user's own folder:
// $XDG_RUNTIME_DIR/<identifier>, or <temporary folder>/<identifier>-<uid> when the socket's path
// there would not fit a socket address.
std::expected<std::filesystem::path, std::string> instance_dir(const std::string& identifier);

std::expected<InstanceClaim, std::string> claim_single_instance(const std::string& identifier);

// Asks the instance serving `socket_path` to show itself; the socket must be served by this
// user. It may be claimed before it listens, so connecting is retried for a short while.
std::expected<void, std::string> ask_to_show(const std::filesystem::path& socket_path);

// The first instance's side, on the main loop: every peer of the same user that sends the show
// request within its time limit is answered and reported. Peers are read as their bytes come, so
// a peer that connects and sends nothing holds up nothing; at its limit it is closed, as are
// peers of other users at once. Serving ends when the server is destroyed.
class ShowRequestServer {
 public:
  static constexpr std::chrono::milliseconds peer_time_limit{3000};

  // Serves the lock's socket (the lock keeps owning it); nothing when it has none.
  static std::expected<std::unique_ptr<ShowRequestServer>, std::string> start(const InstanceLock& lock,
                                                                              std::function<void()> on_show);
  ShowRequestServer(const ShowRequestServer&) = delete;
  ShowRequestServer& operator=(const ShowRequestServer&) = delete;
  ~ShowRequestServer();

  struct Impl;

 private:
  explicit ShowRequestServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace shell
