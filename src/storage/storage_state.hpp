#pragma once
// The one storage state of the run: the data directory and start-up health (read without the
// lock) and the live storage behind the storage lock.

#include <exception>
#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "storage/database.hpp"
#include "storage/recovery.hpp"

namespace pinlet::storage {

inline constexpr std::string_view kStorageUnavailable = "数据存储暂时不可用";

class StorageState;

// Exclusive use of the storage while it lives. An exception that leaves the locked section
// poisons the state for the rest of the run (std::mutex itself does not poison).
class StorageGuard {
 public:
  StorageGuard(StorageGuard&&) = default;
  StorageGuard& operator=(StorageGuard&&) = delete;
  ~StorageGuard();

  Storage& operator*() const;
  Storage* operator->() const { return &**this; }

 private:
  friend std::expected<StorageGuard, std::string> lock_storage(StorageState& state);
  StorageGuard(StorageState& state, std::unique_lock<std::mutex> lock);

  StorageState* state_;
  std::unique_lock<std::mutex> lock_;
  int exceptions_at_entry_ = std::uncaught_exceptions();
};

class StorageState {
 public:
  StorageState(std::filesystem::path data_dir, StartupHealth startup_health, Storage storage)
      : data_dir(std::move(data_dir)), startup_health(std::move(startup_health)), storage_(std::move(storage)) {}

  // Fixed before the state is shared; read without the lock.
  const std::filesystem::path data_dir;
  const StartupHealth startup_health;

 private:
  friend class StorageGuard;
  friend std::expected<StorageGuard, std::string> lock_storage(StorageState& state);
  friend bool close_storage(StorageState& state);

  std::mutex mutex_;
  Storage storage_;      // guarded by mutex_; without a connection once closed
  bool poisoned_ = false;  // guarded by mutex_
};

// Waits for the lock; "数据存储暂时不可用" (and the lock released at once) when it is poisoned
// or closed.
std::expected<StorageGuard, std::string> lock_storage(StorageState& state);

// The end of the run's storage: waits for the work that holds the lock, moves every committed
// change from the -wal into pinlet.db and closes the connection, which removes the -wal and
// -shm. pinlet.db alone then holds everything, as a person copying it expects; false when the
// checkpoint could not finish, so that the -wal still holds committed changes.
bool close_storage(StorageState& state);

}  // namespace pinlet::storage
