#pragma once
// One program per data folder: an advisory lock on a file in it, taken before anything else
// there is read or written and held for the life of the process. The single-instance lock lives
// in the runtime folder, which differs between two sessions of one user; this one keeps a second
// program off the database wherever it was started. The holder writes into the file where its
// show requests are answered, so that a second program can hand over to it.

#include <expected>
#include <filesystem>
#include <string>
#include <variant>

namespace pinlet {

inline constexpr std::string_view data_folder_lock_name = "pinlet.lock";

// The held lock; dropped by the kernel when the process ends, however it ends.
class DataFolderLock {
 public:
  explicit DataFolderLock(int fd) : fd_(fd) {}
  DataFolderLock(DataFolderLock&& other) noexcept;
  DataFolderLock& operator=(DataFolderLock&&) = delete;
  DataFolderLock(const DataFolderLock&) = delete;
  ~DataFolderLock();

  // Writes the socket that answers show requests; replaces what an earlier holder wrote.
  std::expected<void, std::string> record_show_socket(const std::filesystem::path& socket) const;

 private:
  int fd_;
};

// Another program holds the lock: the socket it recorded, empty when none has come in time.
struct HeldByAnother {
  std::filesystem::path show_socket;
};

using DataFolderClaim = std::variant<DataFolderLock, HeldByAnother>;

// Creates the folder when it is missing and takes its lock. A lock file that is a link is
// refused, not followed.
std::expected<DataFolderClaim, std::string> lock_data_folder(const std::filesystem::path& data_dir);

}  // namespace pinlet
