#include <gtest/gtest.h>

#include "storage/errors.hpp"

namespace pinlet::storage {
namespace {

TEST(StorageErrorText, IsThePrefixFollowedDirectlyByTheDetail) {
  struct Case {
    StorageError error;
    std::string text;
  };
  const Case cases[] = {
      {StorageError::sqlite("database is locked"), "数据库错误：database is locked"},
      {StorageError::io("No such file or directory"), "文件错误：No such file or directory"},
      {StorageError::json("有一项应为文本，却是空值"),
       "数据格式错误：有一项应为文本，却是空值"},
      {StorageError::legacy_directory("/tmp/data"), "旧数据目录无效：/tmp/data"},
      {StorageError::invalid_backup("x.db"), "备份文件无效：x.db"},
      {StorageError::invalid_import("没有数据"), "导入数据无效：没有数据"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_storage_error(c.error), c.text);
}

}  // namespace
}  // namespace pinlet::storage
