#include "storage/outside_database.hpp"

#include "storage/database.hpp"
#include "storage/file_io.hpp"
#include "storage/first_run.hpp"
#include "storage/load.hpp"
#include "storage/save_limits.hpp"
#include "storage/snapshot_rules.hpp"
#include "storage/sqlite.hpp"

namespace pinlet::storage {
namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

constexpr std::string_view kImportPrefix = "import-";

StorageError invalid(std::string text) { return StorageError::invalid_backup(std::move(text)); }

// The moment after which every statement on the call's connections is interrupted.
struct Deadline {
  SteadyClock::time_point at;
  bool passed() const { return SteadyClock::now() >= at; }
};

int interrupt_when_passed(void* deadline) { return static_cast<const Deadline*>(deadline)->passed() ? 1 : 0; }

// A crafted file must not run code of its own: no writes to the schema, no functions with side
// effects, and no statement running past the deadline. Views and triggers are refused outright
// (check_database); these settings hold for whatever else the library evaluates.
StorageResult<void> distrust(sqlite3* db, const Deadline& deadline) {
  if (sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) != SQLITE_OK ||
      sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr) != SQLITE_OK) {
    return std::unexpected(sqlite::last_error(db));
  }
  constexpr int kInstructionsBetweenChecks = 100;
  sqlite3_progress_handler(db, kInstructionsBetweenChecks, interrupt_when_passed, const_cast<Deadline*>(&deadline));
  return {};
}

StorageResult<sqlite::Connection> open_read_only(const fs::path& file, const Deadline& deadline) {
  sqlite3* raw = nullptr;
  const int code = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite::Connection connection(raw);  // closed on every path
  if (code != SQLITE_OK) {
    return std::unexpected(raw ? sqlite::last_error(raw) : StorageError::sqlite(code, sqlite3_errstr(code)));
  }
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, 5000);
  if (auto distrusted = distrust(raw, deadline); !distrusted) return std::unexpected(distrusted.error());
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

// Whether the file is a database of this program that this version can read. Only the schema
// table is read before the trigger and view test, and nothing of ours has either.
StorageResult<void> check_database(const fs::path& file, const Deadline& deadline) {
  auto connection = open_read_only(file, deadline);
  if (!connection) return std::unexpected(connection.error());
  sqlite3* db = connection->get();

  auto integrity = sqlite::first_text(db, "PRAGMA integrity_check");
  if (!integrity) return std::unexpected(integrity.error());
  if (*integrity != "ok") return std::unexpected(invalid("完整性检查失败：" + *integrity));

  auto tables = sqlite::first_integer(
      db, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name IN ('todos','categories','app_settings')");
  if (!tables) return std::unexpected(tables.error());
  if (*tables < 2) return std::unexpected(invalid("不是待办数据库"));

  auto code = sqlite::first_integer(db, "SELECT COUNT(*) FROM sqlite_master WHERE type IN ('trigger','view')");
  if (!code) return std::unexpected(code.error());
  if (*code > 0) return std::unexpected(invalid("包含触发器或视图"));

  auto version = stored_schema_version(db);
  if (!version) return std::unexpected(version.error());
  if (*version && **version > rules::current_schema_version) {
    return std::unexpected(invalid(newer_version_text(**version)));
  }
  return {};
}

StorageResult<AppSnapshot> migrate_and_load(const fs::path& working_dir, const Deadline& deadline) {
  auto storage = open_storage(working_dir, [&](sqlite3* db) { return distrust(db, deadline); });
  if (!storage) return std::unexpected(storage.error());
  auto snapshot = load_all(*storage);
  if (!snapshot) return snapshot;
  if (auto beyond = beyond_save_limits(*snapshot)) return std::unexpected(invalid(std::move(*beyond)));
  return snapshot;
}

StorageResult<AppSnapshot> check_and_load_copy(const fs::path& working_dir, const fs::path& file,
                                               const Deadline& deadline) {
  // The checks read a private copy, so that not even a journal beside the outside file is
  // touched.
  const fs::path copy = database_path(working_dir);
  if (auto copied = copy_file_over(file, copy); !copied) return std::unexpected(copied.error());
  if (auto checked = check_database(copy, deadline); !checked) return std::unexpected(checked.error());
  return migrate_and_load(working_dir, deadline);
}

}  // namespace

StorageResult<AppSnapshot> validate_database_file(const fs::path& data_dir, const fs::path& file,
                                                  std::chrono::milliseconds time_limit) {
  const fs::path working_dir = working_copies_dir(data_dir) / new_record_id();
  auto created = in_order([&] { return create_folders(working_copies_dir(data_dir)); },
                          [&] { return create_folders(working_dir); });
  if (!created) return std::unexpected(created.error());
  const RemoveOnExit remove_working_dir(working_dir);

  const Deadline deadline{SteadyClock::now() + time_limit};
  auto snapshot = check_and_load_copy(working_dir, file, deadline);
  if (!snapshot && deadline.passed()) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time_limit).count();
    return std::unexpected(invalid("读取超时（超过 " + std::to_string(seconds) + " 秒），已中止"));
  }
  return snapshot;
}

fs::path working_copies_dir(const fs::path& data_dir) { return data_dir / "restore-temp"; }

fs::path new_import_file(const fs::path& data_dir) {
  return data_dir / (std::string(kImportPrefix) + new_record_id() + ".db");
}

bool is_import_file_name(std::string_view name) { return name.starts_with(kImportPrefix) && name.ends_with(".db"); }

}  // namespace pinlet::storage
