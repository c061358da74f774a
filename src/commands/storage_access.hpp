#pragma once
// What the storage command bodies share: the locked storage, the storage error as the page's
// text, and the stored snapshot as a reply.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "shell/invocation.hpp"
#include "storage/errors.hpp"
#include "storage/records.hpp"
#include "storage/save.hpp"
#include "storage/storage_state.hpp"

namespace pinlet::commands {

using StorageStatePtr = std::shared_ptr<storage::StorageState>;

// The failure as the page reads it; the library's or the system's own words go to the log.
std::unexpected<std::string> refused(const storage::Storage& storage, const storage::StorageError& error);

// Runs `body` on the locked storage and holds the lock until it returns; a poisoned lock
// answers its text.
template <class Body>
auto with_storage(storage::StorageState& state, Body body) -> decltype(body(std::declval<storage::Storage&>())) {
  auto guard = storage::lock_storage(state);
  if (!guard) return std::unexpected(guard.error());
  return body(**guard);
}

// The snapshot the page adopts, as JSON text in field order.
shell::JsonText snapshot_reply(const storage::AppSnapshot& snapshot);

// Saves the snapshot as the whole stored data, then answers it as reloaded from the database.
// An automatic backup that fails after the commit does not fail the call (the data is stored,
// and the callers took a manual backup just before); it is logged.
std::expected<shell::JsonText, std::string> store_and_reload(const storage::Storage& storage,
                                                         const storage::AppSnapshot& snapshot);

}  // namespace pinlet::commands
