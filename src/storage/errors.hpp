#pragma once
// The one error type of every storage operation, and its display text for the page.

#include <expected>
#include <string>

namespace pinlet::storage {

struct StorageError {
  enum class Kind { Sqlite, Io, Json, LegacyDirectory, InvalidBackup, InvalidImport };
  Kind kind;
  std::string detail;  // the library's, the system's or our own text

  static StorageError sqlite(std::string detail) { return {Kind::Sqlite, std::move(detail)}; }
  static StorageError io(std::string detail) { return {Kind::Io, std::move(detail)}; }
  static StorageError json(std::string detail) { return {Kind::Json, std::move(detail)}; }
  static StorageError legacy_directory(std::string detail) { return {Kind::LegacyDirectory, std::move(detail)}; }
  static StorageError invalid_backup(std::string detail) { return {Kind::InvalidBackup, std::move(detail)}; }
  static StorageError invalid_import(std::string detail) { return {Kind::InvalidImport, std::move(detail)}; }
};

template <class T>
using StorageResult = std::expected<T, StorageError>;

// Prefix + detail, e.g. "数据库错误：" followed directly by the library's message.
std::string format_storage_error(const StorageError& error);

}  // namespace pinlet::storage
