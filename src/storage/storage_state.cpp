#include "storage/storage_state.hpp"

namespace pinlet::storage {

StorageGuard::StorageGuard(StorageState& state, std::unique_lock<std::mutex> lock)
    : state_(&state), lock_(std::move(lock)) {}

StorageGuard::~StorageGuard() {
  if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_entry_) state_->poisoned_ = true;
}

Storage& StorageGuard::operator*() const { return state_->storage_; }

std::expected<StorageGuard, std::string> lock_storage(StorageState& state) {
  std::unique_lock lock(state.mutex_);
  if (state.poisoned_) return std::unexpected(std::string(kStorageUnavailable));
  return StorageGuard(state, std::move(lock));
}

}  // namespace pinlet::storage
