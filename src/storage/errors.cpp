/*
 * Turns a StorageError into the page's Chinese text: a prefix chosen by kind, then a text for the
 * SQLite result code, the system's text for an errno, or the error's own detail. sqlite_error_text
 * tries the extended code first, then the primary code in its low byte, then a generic text
 * carrying the number. storage_error_words keeps the library's or system's own words for the log.
 */
#include "storage/errors.hpp"

#include <string_view>

#include <sqlite3.h>

#include "shell/system_errors.hpp"

namespace pinlet::storage {

namespace {

// Every kind has a case; the empty return after the switch is reached only by a value outside the
// enum.
std::string_view display_prefix(StorageError::Kind kind) {
  switch (kind) {
    case StorageError::Kind::Sqlite: return "数据库错误：";
    case StorageError::Kind::Io: return "文件错误：";
    case StorageError::Kind::Json: return "数据格式错误：";
    case StorageError::Kind::LegacyDirectory: return "旧数据目录无效：";
    case StorageError::Kind::InvalidBackup: return "备份文件无效：";
    case StorageError::Kind::InvalidImport: return "导入数据无效：";
  }
  return "";
}

// The extended codes that say more than their primary code.
std::string_view extended_code_text(int code) {
  // Any extended code not listed gives empty, so the caller falls back to its primary code's text.
  switch (code) {
    case SQLITE_CONSTRAINT_FOREIGNKEY: return "数据之间的关联不完整";
    case SQLITE_CONSTRAINT_UNIQUE: case SQLITE_CONSTRAINT_PRIMARYKEY: return "数据重复";
    case SQLITE_CONSTRAINT_NOTNULL: return "缺少必填的数据";
    case SQLITE_CONSTRAINT_CHECK: return "数据不符合要求";
    case SQLITE_BUSY_SNAPSHOT: case SQLITE_BUSY_RECOVERY: return "数据库正被其他程序使用";
    case SQLITE_READONLY_DBMOVED: return "数据库文件已被移走";
    case SQLITE_IOERR_NOMEM: return "内存不足";
    case SQLITE_CANTOPEN_ISDIR: return "数据库的位置是文件夹";
    default: return {};
  }
}

std::string_view primary_code_text(int code) {
  // The low 8 bits of an extended code are its primary code, so SQLITE_CONSTRAINT_FOREIGNKEY masks
  // to SQLITE_CONSTRAINT and an unlisted extended code still gets its family's text.
  switch (code & 0xff) {
    case SQLITE_ERROR: return "数据库操作出错";
    case SQLITE_INTERNAL: return "数据库内部出错";
    case SQLITE_PERM: return "没有访问数据库的权限";
    case SQLITE_ABORT: return "数据库操作已中止";
    case SQLITE_BUSY: return "数据库正被其他程序使用，已锁定";
    case SQLITE_LOCKED: return "数据库的数据表已锁定";
    case SQLITE_NOMEM: return "内存不足";
    case SQLITE_READONLY: return "数据库只能读取，不能写入";
    case SQLITE_INTERRUPT: return "数据库操作被中断";
    case SQLITE_IOERR: return "读写数据库文件时出错";
    case SQLITE_CORRUPT: return "数据库文件已损坏";
    case SQLITE_FULL: return "磁盘空间不足，数据库无法写入";
    case SQLITE_CANTOPEN: return "无法打开数据库文件";
    case SQLITE_PROTOCOL: return "数据库加锁出错";
    case SQLITE_SCHEMA: return "数据库结构已变化";
    case SQLITE_TOOBIG: return "数据过大";
    case SQLITE_CONSTRAINT: return "数据不符合约束";
    case SQLITE_MISMATCH: return "数据类型不符";
    case SQLITE_MISUSE: return "数据库调用有误";
    case SQLITE_NOLFS: return "系统不支持大文件";
    case SQLITE_AUTH: return "没有数据库授权";
    case SQLITE_RANGE: return "参数位置超出范围";
    case SQLITE_NOTADB: return "不是数据库文件";
    default: return {};
  }
}

}  // namespace

std::string sqlite_error_text(int code) {
  if (auto text = extended_code_text(code); !text.empty()) return std::string(text);
  if (auto text = primary_code_text(code); !text.empty()) return std::string(text);
  // A code outside both tables, e.g. 1234, shows the generic text with 1234 in it.
  return "未知错误（代码 " + std::to_string(code) + "）";
}

std::string storage_error_reason(const StorageError& error) {
  // Code 0 marks our own words, whatever the kind; Sqlite and Io codes are rendered afresh, and
  // other kinds fall back to the detail.
  if (error.code == 0) return error.detail;
  if (error.kind == StorageError::Kind::Sqlite) return sqlite_error_text(error.code);
  if (error.kind == StorageError::Kind::Io) return shell::system_error_text(error.code);
  return error.detail;
}

std::string format_storage_error(const StorageError& error) {
  return std::string(display_prefix(error.kind)) + storage_error_reason(error);
}

// No code lookup here, so the English from SQLite or error_code::message() reaches the log
// unchanged.
std::string storage_error_words(const StorageError& error) {
  std::string text(display_prefix(error.kind));
  return text.append(error.detail);
}

}  // namespace pinlet::storage
