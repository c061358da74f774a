#include "storage/database.hpp"

#include <system_error>

#include "storage/metadata.hpp"
#include "storage/result_steps.hpp"
#include "storage/schema.hpp"

namespace pinlet::storage {

std::filesystem::path database_path(const std::filesystem::path& data_dir) { return data_dir / "pinlet.db"; }

StorageResult<sqlite::Connection> open_connection(const std::filesystem::path& file) { return sqlite::open(file); }

StorageResult<void> execute_sql(const Storage& storage, std::string_view sql) {
  return sqlite::execute(storage.db(), sql);
}

StorageResult<bool> column_exists(const Storage& storage, std::string_view table, std::string_view column) {
  auto statement = sqlite::Statement::prepare(storage.db(), "PRAGMA table_info(" + std::string(table) + ")");
  if (!statement) return std::unexpected(statement.error());
  // Column 1 of table_info is the column's name; the comparison is exact and case-sensitive, a
  // NULL name is skipped, and false comes only once no rows remain.
  while (true) {
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return false;
    auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement->get(), 1));
    if (name && column == name) return true;
  }
}

StorageResult<bool> category_column_exists(const Storage& storage, std::string_view column) {
  return column_exists(storage, "categories", column);
}

StorageResult<bool> todo_column_exists(const Storage& storage, std::string_view column) {
  return column_exists(storage, "todos", column);
}

StorageResult<Storage> open_storage(const std::filesystem::path& data_dir, const ConnectionSetup& setup) {
  std::error_code failure;
  std::filesystem::create_directories(data_dir, failure);
  if (failure) return std::unexpected(StorageError::io(failure));

  auto connection = open_connection(database_path(data_dir));
  if (!connection) return std::unexpected(connection.error());
  if (setup) {
    if (auto prepared = setup(connection->get()); !prepared) return std::unexpected(prepared.error());
  }
  // The connection moves into Storage here, so a failure in any later step drops it and closes the
  // file.
  Storage storage{.data_dir = data_dir, .connection = std::move(*connection)};

  // WAL and foreign keys come first; the safety copy step sits between creating and migrating, so
  // it sees the tables before migrate_columns changes them, and the schema version is the last
  // step.
  auto opened = in_order(
      [&] { return execute_sql(storage, "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL;"); },
      [&] { return create_schema(storage); }, [&] { return take_schema_2_safety_copy(storage); },
      [&] { return migrate_columns(storage); },
      [&] { return set_meta(storage, meta_key::schema_version, std::to_string(kSchemaVersion)); });
  if (!opened) return std::unexpected(opened.error());
  return storage;
}

}  // namespace pinlet::storage
