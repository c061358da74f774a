#include "commands/import_commands.hpp"

#include "storage/backups.hpp"
#include "storage/file_io.hpp"
#include "storage/legacy_import.hpp"
#include "storage/load.hpp"
#include "storage/outside_database.hpp"
#include "storage/record_json.hpp"
#include "storage/snapshot_merge.hpp"
#include "storage/snapshot_normalizer.hpp"
#include "storage/snapshot_rules.hpp"
#include "storage/snapshot_validator.hpp"

namespace pinlet::commands {
namespace {

namespace fs = std::filesystem;
using storage::AppSnapshot;
using storage::Storage;
using storage::StorageError;

// The size of an argument's JSON text as the page sent it (the file's text, as the page read
// it), not of its records written out again with every default.
std::size_t sent_bytes(const shell::Invocation& call, std::string_view key) {
  if (auto text = shell::argument_text(call, key)) return text->size();
  auto value = shell::raw_argument(call, key);
  return value ? value->get().dump(-1, ' ', false, shell::Json::error_handler_t::replace).size() : 0;
}

std::optional<StorageError> too_many_todos(const AppSnapshot& snapshot) {
  if (snapshot.todos.size() <= storage::rules::max_import_todos) return std::nullopt;
  return StorageError::invalid_import(storage::too_many_todos_text());
}

// Every import from outside: repaired, checked, a manual backup, then the one save.
CommandResult<shell::JsonText> store_import(const Storage& storage, AppSnapshot candidate) {
  if (auto too_many = too_many_todos(candidate)) return refused(storage, *too_many);
  auto normalized = storage::normalize_snapshot(std::move(candidate));
  if (!normalized) return refused(storage, normalized.error());
  if (auto valid = storage::validate_snapshot(*normalized); !valid) return refused(storage, valid.error());
  if (auto safety = storage::create_backup(storage, false); !safety) return refused(storage, safety.error());
  return store_and_reload(storage, *normalized);
}

}  // namespace

CommandResult<shell::JsonText> import_snapshot(AppSnapshot snapshot, bool merge, const shell::Invocation& call,
                                               StorageStatePtr state) {
  return with_storage(*state, [&](Storage& storage) -> CommandResult<shell::JsonText> {
    // Before the merge and the rules make copies of it.
    if (sent_bytes(call, "snapshot") > storage::rules::max_import_json_bytes) {
      return refused(storage, StorageError::invalid_import(storage::too_large_json_text()));
    }
    if (snapshot.schema_version > storage::rules::current_schema_version) {
      return refused(storage, StorageError::invalid_import(storage::newer_version_text(snapshot.schema_version)));
    }
    if (snapshot.categories.empty()) return refused(storage, StorageError::invalid_import("缺少分类数据"));
    // Before the merge reads and copies the stored data: the incoming to-dos alone may be too many.
    if (auto too_many = too_many_todos(snapshot)) return refused(storage, *too_many);
    if (!merge) return store_import(storage, std::move(snapshot));

    // The merge takes records by id, so a repeated incoming id would silently drop one.
    if (auto ids = storage::validate_ids(snapshot); !ids) return refused(storage, ids.error());
    auto current = storage::load_all(storage);
    if (!current) return refused(storage, current.error());
    auto merged = storage::merge_snapshots(std::move(*current), snapshot);
    if (!merged) return refused(storage, merged.error());
    return store_import(storage, std::move(*merged));
  });
}

CommandResult<shell::JsonText> import_database(std::vector<std::uint8_t> bytes, StorageStatePtr state) {
  return with_storage(*state, [&](Storage& storage) -> CommandResult<shell::JsonText> {
    if (bytes.empty() || bytes.size() > storage::rules::max_import_bytes) {
      return refused(storage, StorageError::invalid_import("数据库文件大小必须在 1 B 到 32 MB 之间"));
    }
    const fs::path file = storage::new_import_file(storage.data_dir);
    const storage::RemoveOnExit remove_file(file);
    const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (auto written = storage::write_file(file, content); !written) return refused(storage, written.error());
    // The bytes are on disk now; the copy in memory is not needed any more.
    std::vector<std::uint8_t>().swap(bytes);

    auto snapshot = storage::validate_database_file(storage.data_dir, file);
    if (!snapshot) return refused(storage, snapshot.error());
    return store_import(storage, std::move(*snapshot));
  });
}

CommandResult<shell::JsonText> import_legacy_data(std::string path, StorageStatePtr state) {
  return with_storage(*state, [&](Storage& storage) -> CommandResult<shell::JsonText> {
    // The stored data is replaced whole: keep it in a manual backup first.
    auto imported = storage::import_legacy_dir(storage, path, storage::SafetyBackup::manual);
    if (!imported) return refused(storage, imported.error());
    if (!*imported) return std::unexpected(std::string("所选目录中没有找到旧版待办数据"));
    auto stored = storage::load_all(storage);
    if (!stored) return refused(storage, stored.error());
    return snapshot_reply(*stored);
  });
}

}  // namespace pinlet::commands
