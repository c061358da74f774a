#pragma once
// The one error type of every storage operation, and its display text for the page.

#include <expected>
#include <string>
#include <system_error>

namespace pinlet::storage {

struct StorageError {
  enum class Kind { Sqlite, Io, Json, LegacyDirectory, InvalidBackup, InvalidImport };
  Kind kind;
  std::string detail;  // the library's, the system's or our own words, as the log keeps them
  // What `detail` says as a number, when the words are a library's or the system's: the SQLite
  // result code (Sqlite) or the errno value (Io). 0 when `detail` is our own text.
  int code = 0;

  static StorageError sqlite(int code, std::string detail) { return {Kind::Sqlite, std::move(detail), code}; }
  static StorageError sqlite(std::string detail) { return {Kind::Sqlite, std::move(detail)}; }
  static StorageError io(const std::error_code& error) { return {Kind::Io, error.message(), error.value()}; }
  static StorageError io(std::string detail) { return {Kind::Io, std::move(detail)}; }
  static StorageError json(std::string detail) { return {Kind::Json, std::move(detail)}; }
  static StorageError legacy_directory(std::string detail) { return {Kind::LegacyDirectory, std::move(detail)}; }
  static StorageError invalid_backup(std::string detail) { return {Kind::InvalidBackup, std::move(detail)}; }
  static StorageError invalid_import(std::string detail) { return {Kind::InvalidImport, std::move(detail)}; }
};

template <class T>
using StorageResult = std::expected<T, StorageError>;

// Prefix + detail, e.g. "数据库错误：" followed directly by a short Chinese text for the SQLite
// result code, or "文件错误：" and one for the system's reason; our own details as they are.
std::string format_storage_error(const StorageError& error);

// The display text without its prefix: the Chinese text for the code, or our own detail.
std::string storage_error_reason(const StorageError& error);

// Prefix + the detail's own words (the library's or the system's English), for the log.
std::string storage_error_words(const StorageError& error);

// A short Chinese text for an SQLite result code, extended or primary.
std::string sqlite_error_text(int code);

}  // namespace pinlet::storage
