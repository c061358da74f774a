#include "storage/outside_database.hpp"


#include "storage/database.hpp"
#include "storage/file_io.hpp"
#include "storage/first_run.hpp"
#include "storage/load.hpp"
#include "storage/snapshot_rules.hpp"
#include "storage/sqlite.hpp"

namespace pinlet::storage {
namespace {

namespace fs = std::filesystem;

StorageError invalid(std::string text) { return StorageError::invalid_backup(std::move(text)); }

// A crafted file must not run code of its own: no writes to the schema, and its views and
// triggers may not call functions with side effects.
StorageResult<void> distrust_schema(sqlite3* db) {
  if (sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) != SQLITE_OK ||
      sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr) != SQLITE_OK) {
    return std::unexpected(sqlite::last_error(db));
  }
  return {};
}

StorageResult<sqlite::Connection> open_read_only(const fs::path& file) {
  sqlite3* raw = nullptr;
  const int code = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite::Connection connection(raw);  // closed on every path
  if (code != SQLITE_OK) {
    return std::unexpected(raw ? sqlite::last_error(raw) : StorageError::sqlite(sqlite3_errstr(code)));
  }
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, 5000);
  if (auto distrusted = distrust_schema(raw); !distrusted) return std::unexpected(distrusted.error());
  return connection;
}

// The stored schema version, when the file has one.
StorageResult<std::optional<std::int64_t>> stored_schema_version(sqlite3* db) {
  auto has_meta = sqlite::first_integer(db, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='app_meta'");
  if (!has_meta) return std::unexpected(has_meta.error());
  if (*has_meta == 0) return std::optional<std::int64_t>();
  auto statement = sqlite::Statement::prepare(db, "SELECT CAST(value AS INTEGER) FROM app_meta WHERE key='schema_version'");
  if (!statement) return std::unexpected(statement.error());
  auto row = statement->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<std::int64_t>();
  sqlite::RowReader reader(*statement);
  auto version = reader.optional_integer();
  if (reader.error()) return std::unexpected(*reader.error());
  return version;
}

// Whether the file is a database of this program that this version can read.
StorageResult<void> check_database(const fs::path& file) {
  auto connection = open_read_only(file);
  if (!connection) return std::unexpected(connection.error());
  sqlite3* db = connection->get();

  auto integrity = sqlite::first_text(db, "PRAGMA integrity_check");
  if (!integrity) return std::unexpected(integrity.error());
  if (*integrity != "ok") return std::unexpected(invalid("完整性检查失败：" + *integrity));

  auto tables = sqlite::first_integer(
      db, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name IN ('todos','categories','app_settings')");
  if (!tables) return std::unexpected(tables.error());
  if (*tables < 2) return std::unexpected(invalid("不是待办数据库"));

  auto version = stored_schema_version(db);
  if (!version) return std::unexpected(version.error());
  if (*version && **version > rules::current_schema_version) {
    return std::unexpected(
        invalid(newer_version_text(**version)));
  }
  return {};
}

StorageResult<AppSnapshot> migrate_and_load(const fs::path& working_dir) {
  auto storage = open_storage(working_dir);
  if (!storage) return std::unexpected(storage.error());
  if (auto distrusted = distrust_schema(storage->db()); !distrusted) return std::unexpected(distrusted.error());
  return load_all(*storage);
}

}  // namespace

StorageResult<AppSnapshot> validate_database_file(const fs::path& data_dir, const fs::path& file) {
  const fs::path working_dir = data_dir / "restore-temp" / new_record_id();
  if (auto created = create_folders(working_dir); !created) return std::unexpected(created.error());
  const RemoveOnExit remove_working_dir(working_dir);

  // The checks read a private copy, so that not even a journal beside the outside file is
  // touched.
  const fs::path copy = database_path(working_dir);
  if (auto copied = copy_file_over(file, copy); !copied) return std::unexpected(copied.error());
  if (auto checked = check_database(copy); !checked) return std::unexpected(checked.error());
  return migrate_and_load(working_dir);
}

}  // namespace pinlet::storage
