#pragma once
// The database file of a data directory and the one connection to it.

#include <filesystem>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "storage/errors.hpp"
#include "storage/sqlite.hpp"

namespace pinlet::storage {

inline constexpr int kSchemaVersion = 8;

// Where the database's writing stands, for telling whether anything was written between two
// readings: this connection's count of changed rows, and the count of commits by other
// connections (SQLite's data version).
struct WriteMark {
  std::int64_t changes = 0;
  std::int64_t data_version = 0;
  bool operator==(const WriteMark&) const = default;
};

// The snapshot as setup read it, for the page's first load in up to two parts: `text`, the
// snapshot with its first to-dos in stored order (the page's list order), and `rest`, a JSON
// array of the to-dos after them, when there are more.
struct FirstLoadText {
  std::string text;
  std::optional<std::string> rest{};
  std::size_t rest_count = 0;
};

// The data directory and the live connection to its pinlet.db. Built only by open_storage;
// the connection closes when the handle is dropped.
struct Storage {
  std::filesystem::path data_dir;
  sqlite::Connection connection;
  // The connection's change count right after the page's last save: while the count stays
  // there, the database holds what that save left, and the page may send only its changes.
  std::optional<std::int64_t> page_save_changes{};
  // The snapshot's text as setup read it, serialised while the page starts, and the write mark
  // at that reading: the page's first load answers it while nothing was written since (see
  // `take_first_load_text` and `take_first_load_rest`).
  struct StartText {
    WriteMark read_at;
    FirstLoadText parts;
  };
  std::optional<StartText> start_text{};
  bool first_load_done = false;

  sqlite3* db() const { return connection.get(); }
};

std::filesystem::path database_path(const std::filesystem::path& data_dir);

// Runs on a new connection before its first statement (limits for a file from outside).
using ConnectionSetup = std::function<StorageResult<void>(sqlite3*)>;

// Creates the data directory, opens pinlet.db with WAL, foreign keys and synchronous NORMAL,
// creates and migrates the schema and writes schema_version "8".
StorageResult<Storage> open_storage(const std::filesystem::path& data_dir, const ConnectionSetup& setup = {});

// Any database file with the connection settings only: no pragmas, no schema work.
StorageResult<sqlite::Connection> open_connection(const std::filesystem::path& file);

StorageResult<void> execute_sql(const Storage& storage, std::string_view sql);

// Whether PRAGMA table_info lists a column of exactly that name.
StorageResult<bool> column_exists(const Storage& storage, std::string_view table, std::string_view column);
StorageResult<bool> category_column_exists(const Storage& storage, std::string_view column);
StorageResult<bool> todo_column_exists(const Storage& storage, std::string_view column);

}  // namespace pinlet::storage
