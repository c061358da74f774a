/*
 * Keeps one running instance per user and identifier, and lets a later start hand over to it.
 * claim_single_instance prepares a private folder, takes an exclusive flock on a lock file there
 * and, once it holds the lock, binds a listening Unix socket beside it; both descriptors then
 * belong to an InstanceLock, which closes them and removes the socket's path when released. When
 * the flock is held elsewhere, ask_to_show connects to that socket, sends the show request and the
 * claim returns HandedOver. ShowRequestServer::start serves a copy of the lock's listener through
 * a GLib socket service: each connection becomes a Peer read asynchronously, and a peer that sent
 * exactly the show request is acknowledged and triggers the on_show callback.
 */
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

#include <gio/gio.h>

#include "shell/system_errors.hpp"

namespace shell {

namespace {

// Both messages end in a newline, which on_read takes as the end of a request.
constexpr std::string_view show_request = "show\n";
constexpr std::string_view acknowledgement = "ok\n";

// What could not be done, in the user's words, and the system's reason.
std::string errno_text(std::string_view what) { return std::string(what) + "：" + system_error_text(errno); }

// Move-only owner of a descriptor, closed on destruction unless released; move assignment is
// deleted, so an Fd gets its descriptor only when it is built.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Hands the descriptor over without closing it, as done when an InstanceLock takes the lock and
  // the listener.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// SO_PEERCRED gives the credentials the peer had when it connected; if the query fails, the peer
// counts as another user.
bool peer_is_same_user(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid();
}

// True only when poll reports the descriptor within the timeout; a timeout returns 0 and an error
// -1, and both give false.
bool wait_readable(int fd, int timeout_ms) {
  pollfd watched{fd, POLLIN, 0};
  return ::poll(&watched, 1, timeout_ms) == 1;
}

constexpr std::string_view socket_name = "instance.sock";

// The strict comparison leaves room in sun_path for the terminating zero.
bool fits_socket_address(const std::filesystem::path& path) {
  return path.native().size() < sizeof sockaddr_un{}.sun_path;
}

// memcpy copies the path without its zero; the zero-initialised address supplies the terminator.
std::expected<sockaddr_un, std::string> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (!fits_socket_address(path)) return std::unexpected("运行文件夹的路径过长：" + path.string());
  std::memcpy(address.sun_path, path.c_str(), path.native().size());
  return address;
}

// A long home folder without a runtime directory puts the runtime folder in the cache folder,
// where the socket's path may not fit an address: a short folder in the temporary folder, named
// for the user, takes its place.
std::filesystem::path instance_dir_path(const std::string& identifier) {
  const auto runtime = std::filesystem::path(g_get_user_runtime_dir()) / identifier;
  // The runtime folder is kept when its socket path fits; otherwise the temporary folder is tried,
  // under a name that carries the uid.
  if (fits_socket_address(runtime / socket_name)) return runtime;
  const std::string own = identifier + "-" + std::to_string(::getuid());
  const auto temporary = std::filesystem::path(g_get_tmp_dir()) / own;
  if (fits_socket_address(temporary / socket_name)) return temporary;
  // This last choice is not checked; if it is still too long, socket_address refuses it later with
  // the path-too-long message.
  return std::filesystem::path("/tmp") / own;
}

// Creates the folder 0700 or takes the one there, opened without following a link: a folder of
// another user, or a link planted in its place (in a shared temporary folder), would let
// someone else answer for us.
std::expected<void, std::string> make_private_folder(const std::filesystem::path& dir) {
  // An existing folder is accepted here; the checks below decide whether it can be used.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(errno_text("无法创建运行文件夹 " + dir.string()));
  // O_NOFOLLOW makes the open fail on a link, and O_DIRECTORY on anything that is not a folder;
  // the checks after this go through the descriptor, so they apply to what was actually opened.
  Fd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info{};
  // A failed open, a failed fstat and a folder of another owner all give the same message.
  if (folder.get() < 0 || ::fstat(folder.get(), &info) != 0 || info.st_uid != ::getuid()) {
    return std::unexpected("运行文件夹 " + dir.string() + " 不是当前用户自己的文件夹");
  }
  // The mode is set through the descriptor, and only when the permission bits are not exactly
  // 0700; 0755, for example, becomes 0700.
  if ((info.st_mode & 0777) != 0700 && ::fchmod(folder.get(), 0700) != 0) {
    return std::unexpected(errno_text("无法把运行文件夹设为私有 " + dir.string()));
  }
  return {};
}

}  // namespace

InstanceLock::InstanceLock(int lock_fd, int socket_fd, std::filesystem::path socket_path)
    : lock_fd_(lock_fd), socket_fd_(socket_fd), socket_path_(std::move(socket_path)) {}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : lock_fd_(std::exchange(other.lock_fd_, -1)),
      socket_fd_(std::exchange(other.socket_fd_, -1)),
      socket_path_(std::move(other.socket_path_)) {}

// Guarded against self-assignment; the descriptors this object holds are released first, removing
// its socket, before the other's are taken.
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

// The socket's path is removed only while this object holds the listener, so a moved-from object
// removes nothing; both descriptors are -1 afterwards, which makes a second call do nothing.
void InstanceLock::release() {
  if (socket_fd_ >= 0) {
    ::close(socket_fd_);
    ::unlink(socket_path_.c_str());
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);  // closing drops the flock
  socket_fd_ = lock_fd_ = -1;
}

std::expected<std::filesystem::path, std::string> instance_dir(const std::string& identifier) {
  auto dir = instance_dir_path(identifier);
  if (auto made = make_private_folder(dir); !made) return std::unexpected(made.error());
  return dir;
}

std::expected<void, std::string> ask_to_show(const std::filesystem::path& socket_path) {
  auto address = socket_address(socket_path);
  if (!address) return std::unexpected(address.error());
  // Up to 50 tries 100 ms apart, about 5 s: the lock is taken before the socket is bound in
  // claim_single_instance, so a connect can fail until the holder has bound it.
  for (int attempt = 0; attempt < 50; ++attempt) {
    Fd connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (connection.get() < 0) return std::unexpected(errno_text("无法创建连接"));
    // Once connected, the result is success even if no answer comes: the reply is awaited for up
    // to 2 s and its content is not checked.
    if (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
      if (!peer_is_same_user(connection.get())) return std::unexpected("正在运行的待办属于另一个用户");
      // MSG_NOSIGNAL makes a peer that has gone report EPIPE instead of raising SIGPIPE.
      if (::send(connection.get(), show_request.data(), show_request.size(), MSG_NOSIGNAL) < 0) {
        return std::unexpected(errno_text("无法联系正在运行的待办"));
      }
      char answer[8];
      if (wait_readable(connection.get(), 2000)) (void)::recv(connection.get(), answer, sizeof answer, 0);
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::unexpected(errno_text("无法连接正在运行的待办"));
}

std::expected<InstanceClaim, std::string> claim_single_instance(const std::string& identifier) {
  auto dir = instance_dir(identifier);
  if (!dir) return std::unexpected(dir.error());
  auto socket_path = *dir / socket_name;
  auto lock_path = *dir / "instance.lock";

  // The file's contents are never used, only its flock; O_NOFOLLOW refuses a link put in its
  // place, and a new file gets mode 0600.
  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.get() < 0) return std::unexpected(errno_text("无法打开 " + lock_path.string()));
  // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK, which means another
  // instance; any other errno is a real failure.
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return std::unexpected(errno_text("无法锁定 " + lock_path.string()));
    auto asked = ask_to_show(socket_path);
    if (!asked) return std::unexpected(asked.error());
    return HandedOver{};
  }

  auto address = socket_address(socket_path);
  if (!address) return std::unexpected(address.error());
  ::unlink(socket_path.c_str());  // left by an instance that crashed; we hold the lock now
  // Created non-blocking, as the GLib socket service accepts from it later.
  Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (listener.get() < 0) return std::unexpected(errno_text("无法创建连接"));
  // Up to 8 connections may wait to be accepted.
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      ::listen(listener.get(), 8) != 0) {
    return std::unexpected(errno_text("无法监听 " + socket_path.string()));
  }
  // The descriptors leave their Fd guards only here; every earlier return closes them, which also
  // drops the flock.
  return InstanceLock(lock.release(), listener.release(), socket_path);
}

namespace {

// One connected peer until it has sent its request, failed, or run out of time. Owned by its
// pending read, whose callback takes it back.
struct Peer {
  // Takes its own reference on the connection, which the destructor closes and releases.
  Peer(GSocketConnection* accepted, std::weak_ptr<const std::function<void()>> on_show)
      : connection(G_SOCKET_CONNECTION(g_object_ref(accepted))), on_show(std::move(on_show)) {}
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  // Destroying the Peer ends the exchange: the deadline is removed and the connection closed.
  ~Peer() {
    if (deadline) g_source_remove(deadline);
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    g_object_unref(connection);
    g_object_unref(cancellable);
  }

  GSocketConnection* connection;
  GCancellable* cancellable = g_cancellable_new();
  guint deadline = 0;
  std::weak_ptr<const std::function<void()>> on_show;  // gone once the server is
  // A request has room for 16 bytes; reading stops when the buffer is full even without a newline.
  char request[16] = {};
  std::size_t received = 0;
};

// Declared ahead because on_read and read_more call each other.
void read_more(std::unique_ptr<Peer> peer);

void answer(Peer& peer) {
  // Compared as a whole: "show\n" is answered, while anything else, or 16 bytes without a newline,
  // gets no answer and the connection closes with the peer.
  if (std::string_view(peer.request, peer.received) != show_request) return;
  // A few bytes into an empty socket buffer; a peer that has stopped reading gets nothing.
  (void)g_socket_send_with_blocking(g_socket_connection_get_socket(peer.connection), acknowledgement.data(),
                                    acknowledgement.size(), FALSE, nullptr, nullptr);
  // Runs only while the server lives; once it is gone the weak pointer is empty and nothing is
  // called.
  if (auto on_show = peer.on_show.lock()) (*on_show)();
}

void on_read(GObject* stream, GAsyncResult* result, gpointer data) {
  // Takes back the Peer that read_more released; leaving this function destroys it unless it is
  // passed to read_more again.
  std::unique_ptr<Peer> peer(static_cast<Peer*>(data));
  const gssize count = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, nullptr);
  if (count <= 0) return;  // closed, failed, or cancelled at the deadline
  peer->received += static_cast<std::size_t>(count);
  // "show\n" arriving as "sh" and then "ow\n": after 2 bytes request[1] is 'h', so reading goes on
  // with 14 bytes of room; after 5 bytes request[4] is '\n' and the request is complete.
  const bool complete = peer->request[peer->received - 1] == '\n' || peer->received == sizeof peer->request;
  if (!complete) return read_more(std::move(peer));
  answer(*peer);
}

void read_more(std::unique_ptr<Peer> peer) {
  GInputStream* input = g_io_stream_get_input_stream(G_IO_STREAM(peer->connection));
  char* rest = peer->request + peer->received;
  // Never zero here, because on_read treats a full buffer as complete.
  const std::size_t room = sizeof peer->request - peer->received;
  // Read before the call, since peer.release() sits among the same call's arguments and the order
  // in which arguments are evaluated is unspecified.
  GCancellable* cancellable = peer->cancellable;
  g_input_stream_read_async(input, rest, room, G_PRIORITY_DEFAULT, cancellable, on_read, peer.release());
}

// The Peer is not deleted here; deadline is zeroed so its destructor does not remove a source that
// is already ending.
gboolean on_deadline(gpointer data) {
  auto& peer = *static_cast<Peer*>(data);
  peer.deadline = 0;
  g_cancellable_cancel(peer.cancellable);  // the pending read ends, and with it the peer
  return G_SOURCE_REMOVE;
}

}  // namespace

// Owns the service and the show callback; peers keep only weak pointers to that callback, so a
// read still pending after the server is gone calls nothing.
struct ShowRequestServer::Impl {
  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    if (!service) return;
    // The incoming handler is disconnected first, so no new connection reaches an Impl that is
    // being destroyed.
    g_signal_handlers_disconnect_by_data(service, this);
    g_socket_service_stop(service);
    g_socket_listener_close(G_SOCKET_LISTENER(service));
    g_object_unref(service);
  }

  GSocketService* service = nullptr;
  std::shared_ptr<const std::function<void()>> on_show;
};

namespace {

gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  auto& server = *static_cast<ShowRequestServer::Impl*>(data);
  auto peer = std::make_unique<Peer>(connection, server.on_show);
  // The Peer is built first so that returning here destroys it and closes another user's
  // connection; TRUE marks the connection as handled.
  if (!peer_is_same_user(g_socket_get_fd(g_socket_connection_get_socket(connection)))) return TRUE;
  // The timer gets the raw Peer; this holds because the Peer's destructor removes a timer that is
  // still pending.
  peer->deadline = g_timeout_add(static_cast<guint>(ShowRequestServer::peer_time_limit.count()), on_deadline, peer.get());
  read_more(std::move(peer));
  return TRUE;
}

// Takes ownership of the GError, frees it and keeps only its message.
std::string error_text(GError* error) {
  std::string text = error->message;
  g_error_free(error);
  return text;
}

}  // namespace

ShowRequestServer::ShowRequestServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ShowRequestServer::~ShowRequestServer() = default;

std::expected<std::unique_ptr<ShowRequestServer>, std::string> ShowRequestServer::start(const InstanceLock& lock,
                                                                                       std::function<void()> on_show) {
  // A lock with no listener, such as a moved-from one, gives success with a null server and
  // nothing to serve.
  if (lock.socket_fd() < 0) return nullptr;
  // A duplicate, so GLib owns a descriptor of its own; the InstanceLock keeps its original, which
  // it closes and whose path it unlinks itself.
  const int listener_fd = ::fcntl(lock.socket_fd(), F_DUPFD_CLOEXEC, 0);
  if (listener_fd < 0) return std::unexpected(errno_text("无法复制运行连接"));
  GError* error = nullptr;
  GSocket* listener = g_socket_new_from_fd(listener_fd, &error);
  if (!listener) {
    ::close(listener_fd);
    return std::unexpected(error_text(error));
  }
  auto impl = std::make_unique<Impl>();
  impl->on_show = std::make_shared<const std::function<void()>>(std::move(on_show));
  impl->service = g_socket_service_new();
  const bool added = g_socket_listener_add_socket(G_SOCKET_LISTENER(impl->service), listener, nullptr, &error);
  // The local reference is dropped whether or not the socket was added.
  g_object_unref(listener);
  // On failure the Impl is destroyed, and its destructor stops and closes the service.
  if (!added) return std::unexpected(error_text(error));
  // impl.get() stays valid after the unique_ptr moves into the server, since the Impl itself does
  // not move.
  g_signal_connect(impl->service, "incoming", G_CALLBACK(on_incoming), impl.get());
  g_socket_service_start(impl->service);
  return std::unique_ptr<ShowRequestServer>(new ShowRequestServer(std::move(impl)));
}

}  // namespace shell
