/*
 * Hands out the single storage under its mutex. A StorageGuard poisons the state when an exception
 * escapes while it holds the lock. close_storage checkpoints the WAL and then drops the
 * connection.
 */
#include "storage/storage_state.hpp"

namespace pinlet::storage {

StorageGuard::StorageGuard(StorageState& state, std::unique_lock<std::mutex> lock)
    : state_(&state), lock_(std::move(lock)) {}

StorageGuard::~StorageGuard() {
  // The exception count is compared with the count taken at construction, so only an exception
  // thrown during the guard's life poisons the state. A moved-from guard owns no lock and poisons
  // nothing.
  if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_entry_) state_->poisoned_ = true;
}

Storage& StorageGuard::operator*() const { return state_->storage_; }

std::expected<StorageGuard, std::string> lock_storage(StorageState& state) {
  std::unique_lock lock(state.mutex_);
  if (state.poisoned_ || !state.storage_.connection) return std::unexpected(std::string(kStorageUnavailable));
  return StorageGuard(state, std::move(lock));
}

bool close_storage(StorageState& state) {
  std::lock_guard lock(state.mutex_);
  if (!state.storage_.connection) return true;
  // A checkpoint that cannot finish loses nothing: the -wal stays and the next open reads it.
  auto busy = sqlite::first_integer(state.storage_.db(), "PRAGMA wal_checkpoint(TRUNCATE);");
  state.storage_.connection.reset();
  return busy && *busy == 0;
}

}  // namespace pinlet::storage
