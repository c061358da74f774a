/*
 * Wraps the SQLite C interface so that every failure comes back as a StorageError. open yields an
 * owned connection, with extended result codes and a busy timeout. A Statement records the first
 * failed bind and reports it at the next step. run drives a statement to completion and resets it
 * for reuse. RowReader walks the current row's columns in order, always advancing, and keeps only
 * the first type error. Transaction rolls back from its destructor unless commit succeeded.
 */
#include "storage/sqlite.hpp"


namespace pinlet::storage::sqlite {

// The code is the extended one, because open turns extended result codes on.
StorageError last_error(sqlite3* db) { return StorageError::sqlite(sqlite3_extended_errcode(db), sqlite3_errmsg(db)); }

StorageResult<Connection> open(const std::filesystem::path& file) {
  sqlite3* raw = nullptr;
  constexpr int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  int code = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
  // sqlite3_open_v2 can hand back a handle even when it fails. Wrapping it here closes that handle
  // on the error path too.
  Connection connection(raw);  // closed on every path, also when the open failed
  if (code != SQLITE_OK) {
    // A null handle leaves no connection to ask, so the message comes from the result code alone.
    return std::unexpected(raw ? last_error(raw) : StorageError::sqlite(code, sqlite3_errstr(code)));
  }
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, 5000);
  return connection;
}

StorageResult<void> execute(sqlite3* db, std::string_view sql) {
  // sqlite3_exec needs a NUL-terminated string, which a string_view does not guarantee. It runs
  // every statement in the text in turn.
  std::string text(sql);
  if (sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    return std::unexpected(last_error(db));
  }
  return {};
}

StorageResult<Statement> Statement::prepare(sqlite3* db, std::string_view sql, bool persistent) {
  sqlite3_stmt* raw = nullptr;
  unsigned flags = persistent ? SQLITE_PREPARE_PERSISTENT : 0;
  // The explicit byte length lets an unterminated string_view be used directly.
  if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &raw, nullptr) != SQLITE_OK) {
    // A failed prepare may leave raw null; finalizing null does nothing.
    sqlite3_finalize(raw);
    return std::unexpected(last_error(db));
  }
  return Statement(db, raw);
}

Statement& Statement::note_bind(int code) {
  // Only the first failure is kept, so the reported code points at the earliest bad bind.
  if (code != SQLITE_OK && bind_failure_ == SQLITE_OK) bind_failure_ = code;
  return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so `text` need not outlive the call.
  return note_bind(sqlite3_bind_text64(get(), index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}
Statement& Statement::bind(int index, std::int64_t value) { return note_bind(sqlite3_bind_int64(get(), index, value)); }
Statement& Statement::bind(int index, double value) { return note_bind(sqlite3_bind_double(get(), index, value)); }
// A bool is stored as the integer 1 or 0.
Statement& Statement::bind(int index, bool value) { return bind(index, std::int64_t{value ? 1 : 0}); }
Statement& Statement::bind_null(int index) { return note_bind(sqlite3_bind_null(get(), index)); }

StorageResult<bool> Statement::step() {
  // A statement with a failed bind is never executed. The stored code is reported with SQLite's
  // generic text for it.
  if (bind_failure_ != SQLITE_OK) {
    return std::unexpected(StorageError::sqlite(bind_failure_, sqlite3_errstr(bind_failure_)));
  }
  switch (sqlite3_step(get())) {
    case SQLITE_ROW: return true;
    case SQLITE_DONE: return false;
    // Any other code, such as BUSY after the timeout, becomes an error carrying the connection's
    // message.
    default: return std::unexpected(last_error(db_));
  }
}

StorageResult<void> Statement::run() {
  StorageResult<bool> row;
  // Rows produced along the way are discarded. The loop ends at DONE or at the first error.
  do {
    row = step();
  } while (row && *row);
  // The reset comes before the error is returned, so a failed run still leaves the statement ready
  // to be bound again.
  reset();
  if (!row) return std::unexpected(row.error());
  return {};
}

void Statement::reset() {
  sqlite3_reset(get());
  // Clearing the bindings sets every parameter back to NULL, so no value from the last run carries
  // over.
  sqlite3_clear_bindings(get());
  bind_failure_ = SQLITE_OK;
}

bool RowReader::is_null() const { return sqlite3_column_type(statement_, next_) == SQLITE_NULL; }

bool RowReader::expect(int type, std::string_view wanted) {
  // After the first error no column is checked, and every later read falls back to its default.
  if (error_) return false;
  int found = sqlite3_column_type(statement_, next_);
  // An integer column is accepted where a real is wanted; every other mismatch is an error.
  if (found == type || (type == SQLITE_FLOAT && found == SQLITE_INTEGER)) return true;
  // Indexed by SQLite's fundamental type codes, 1 for INTEGER through 5 for NULL.
  static constexpr std::string_view names[] = {"", "integer", "real", "text", "blob", "null"};
  error_ = StorageError::sqlite(SQLITE_MISMATCH, "invalid column type " + std::string(names[found]) + " at index " +
                                std::to_string(next_) + ", name: " + sqlite3_column_name(statement_, next_) +
                                ", expected " + std::string(wanted));
  return false;
}

std::string RowReader::text() {
  std::string value;
  if (expect(SQLITE_TEXT, "text")) {
    // The text is fetched before its length, as SQLite requires. Assigning by byte count keeps any
    // embedded NUL bytes.
    auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, next_));
    value.assign(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, next_)));
  }
  // The reader advances even on a mismatch, so later reads stay aligned with their columns.
  ++next_;
  return value;
}

std::optional<std::string> RowReader::optional_text() {
  // A NULL is skipped without an error. A non-null value of the wrong type still sets the error in
  // text().
  if (is_null()) return ++next_, std::nullopt;
  return text();
}

std::int64_t RowReader::integer() {
  std::int64_t value = expect(SQLITE_INTEGER, "integer") ? sqlite3_column_int64(statement_, next_) : 0;
  ++next_;
  return value;
}

std::optional<std::int64_t> RowReader::optional_integer() {
  if (is_null()) return ++next_, std::nullopt;
  return integer();
}

bool RowReader::boolean() { return integer() != 0; }

double RowReader::real() {
  double value = expect(SQLITE_FLOAT, "real") ? sqlite3_column_double(statement_, next_) : 0.0;
  ++next_;
  return value;
}

std::optional<double> RowReader::optional_real() {
  if (is_null()) return ++next_, std::nullopt;
  return real();
}

StorageResult<Transaction> Transaction::begin(sqlite3* db) {
  // A deferred begin takes no lock until the first read or write inside the transaction.
  if (auto begun = execute(db, "BEGIN DEFERRED"); !begun) return std::unexpected(begun.error());
  return Transaction(db);
}

Transaction::~Transaction() {
  // A transaction that was never committed, or whose commit failed, is rolled back here; the
  // result is ignored.
  if (db_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

StorageResult<void> Transaction::commit() {
  auto committed = execute(db_, "COMMIT");
  if (committed) db_ = nullptr;  // a failed commit is rolled back by the destructor
  return committed;
}

namespace {
// The first column of the first row, read by `read`; no row is an error.
template <class Read>
auto first_column(sqlite3* db, std::string_view sql, Read read)
    -> StorageResult<decltype(read(std::declval<RowReader&>()))> {
  auto statement = Statement::prepare(db, sql);
  if (!statement) return std::unexpected(statement.error());
  auto row = statement->step();
  if (!row) return std::unexpected(row.error());
  // An empty result counts as a failure, so callers always get a value or an error.
  if (!*row) return std::unexpected(StorageError::sqlite("查询没有返回结果"));
  RowReader reader(*statement);
  auto value = read(reader);
  // A column of the wrong type makes the whole query fail instead of returning the default.
  if (reader.error()) return std::unexpected(*reader.error());
  return value;
}
}  // namespace

StorageResult<std::string> first_text(sqlite3* db, std::string_view sql) {
  return first_column(db, sql, [](RowReader& row) { return row.text(); });
}

StorageResult<std::int64_t> first_integer(sqlite3* db, std::string_view sql) {
  return first_column(db, sql, [](RowReader& row) { return row.integer(); });
}

}  // namespace pinlet::storage::sqlite
