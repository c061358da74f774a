#include "storage/errors.hpp"

#include <string_view>

namespace pinlet::storage {

namespace {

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

}  // namespace

std::string format_storage_error(const StorageError& error) {
  std::string text(display_prefix(error.kind));
  return text.append(error.detail);
}

}  // namespace pinlet::storage
