#pragma once
// RAII over the SQLite C interface: a connection, a prepared statement, and reading a row by
// position with the column types the records expect. Every failure becomes a StorageError.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <sqlite3.h>

#include "storage/errors.hpp"

namespace pinlet::storage::sqlite {

struct ConnectionCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

// The connection's last message as a Sqlite error.
StorageError last_error(sqlite3* db);

// Read-write, create when missing, URI names, no library mutex, extended result codes,
// 5,000 ms busy timeout. Nothing else: no pragmas.
StorageResult<Connection> open(const std::filesystem::path& file);

// Runs one or more statements without parameters.
StorageResult<void> execute(sqlite3* db, std::string_view sql);

class Statement {
 public:
  // `persistent` hints that the statement is reused many times (one per save).
  static StorageResult<Statement> prepare(sqlite3* db, std::string_view sql, bool persistent = false);

  // Binding never fails on its own: the first failed bind is reported by the next step.
  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, double value);
  Statement& bind(int index, bool value);
  Statement& bind_null(int index);
  template <class T>
  Statement& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind_null(index);
  }

  // True when a row is ready, false when the statement has finished.
  StorageResult<bool> step();
  // Steps to the end, then resets so that the statement can be bound and run again.
  StorageResult<void> run();
  // Resets and clears the bindings.
  void reset();

  sqlite3_stmt* get() const { return handle_.get(); }

 private:
  struct Finalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
  };
  Statement(sqlite3* db, sqlite3_stmt* handle) : db_(db), handle_(handle) {}
  Statement& note_bind(int code);

  sqlite3* db_;
  std::unique_ptr<sqlite3_stmt, Finalizer> handle_;
  int bind_failure_ = SQLITE_OK;
};

// Reads the current row column by column, in SELECT order. A value of a type the field does
// not accept (NULL in a required column, text in an integer column) sets the first error;
// later reads return defaults, and the caller checks `error()` once per row.
class RowReader {
 public:
  explicit RowReader(const Statement& statement) : statement_(statement.get()) {}

  std::string text();
  std::optional<std::string> optional_text();
  std::int64_t integer();
  std::optional<std::int64_t> optional_integer();
  bool boolean();  // true for any non-zero integer
  double real();   // an integer value is accepted
  std::optional<double> optional_real();

  const std::optional<StorageError>& error() const { return error_; }

 private:
  bool is_null() const;
  bool expect(int type, std::string_view wanted);
  int next_ = 0;
  sqlite3_stmt* statement_;
  std::optional<StorageError> error_;
};

// A deferred transaction that rolls back when it is dropped without a successful commit.
class Transaction {
 public:
  static StorageResult<Transaction> begin(sqlite3* db);
  Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  StorageResult<void> commit();

 private:
  explicit Transaction(sqlite3* db) : db_(db) {}
  sqlite3* db_;  // null once committed
};

// The first column of the first row of a query (a pragma answer, a count).
StorageResult<std::string> first_text(sqlite3* db, std::string_view sql);
StorageResult<std::int64_t> first_integer(sqlite3* db, std::string_view sql);

}  // namespace pinlet::storage::sqlite
