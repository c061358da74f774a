/*
 * Reads and writes single rows of the app_meta key/value table through prepared statements, and
 * hands back any preparing, stepping or reading failure as the error.
 */
#include "storage/metadata.hpp"

namespace pinlet::storage {

StorageResult<std::optional<std::string>> get_meta(const Storage& storage, std::string_view key) {
  auto statement = sqlite::Statement::prepare(storage.db(), "SELECT value FROM app_meta WHERE key = ?1");
  if (!statement) return std::unexpected(statement.error());
  statement->bind(1, key);
  auto row = statement->step();
  if (!row) return std::unexpected(row.error());
  // A step that yields no row means the key is absent, which is different from a stored empty
  // text.
  if (!*row) return std::optional<std::string>();
  sqlite::RowReader reader(*statement);
  std::string value = reader.text();
  if (reader.error()) return std::unexpected(*reader.error());
  return value;
}

StorageResult<void> set_meta(const Storage& storage, std::string_view key, std::string_view value) {
  auto statement = sqlite::Statement::prepare(
      storage.db(), "INSERT INTO app_meta(key,value) VALUES (?1,?2) ON CONFLICT(key) DO UPDATE SET value=excluded.value");
  if (!statement) return std::unexpected(statement.error());
  // Each bind returns the statement, so the binds chain into run. ON CONFLICT makes a second write
  // of a key replace its value instead of failing.
  return statement->bind(1, key).bind(2, value).run();
}

}  // namespace pinlet::storage
