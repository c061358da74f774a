#include "commands/storage_access.hpp"

#include "storage/load.hpp"
#include "storage/record_json.hpp"
#include "storage/save.hpp"

namespace pinlet::commands {

shell::JsonText snapshot_reply(const storage::AppSnapshot& snapshot) {
  return shell::JsonText{storage::serialize_app_snapshot(snapshot)};
}

std::expected<shell::JsonText, std::string> store_and_reload(const storage::Storage& storage,
                                                         const storage::AppSnapshot& snapshot) {
  auto saved = storage::save_all(storage, snapshot);
  if (!saved) return refused(saved.error());
  auto stored = storage::load_all(storage);
  if (!stored) return refused(stored.error());
  return snapshot_reply(*stored);
}

}  // namespace pinlet::commands
