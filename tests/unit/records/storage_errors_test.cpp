/*
 * Checks the text users see for storage errors. format_storage_error puts a Chinese prefix for
 * each kind of error directly before its detail. storage_error_words keeps the English detail from
 * SQLite or the system for the log. The RealFailures fixture causes genuine SQLite and file-system
 * failures in a temporary folder named per process, so real error codes, not only hand-built
 * errors, are checked against their Chinese wording. Codes that have no wording of their own get a
 * general text instead.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <sqlite3.h>

#include "storage/errors.hpp"
#include "storage/file_io.hpp"
#include "storage/sqlite.hpp"

namespace pinlet::storage {
namespace {

// Each factory is paired with its full expected text; the prefix already ends in a full-width
// colon, so nothing is inserted between it and the detail.
TEST(StorageErrorText, IsThePrefixFollowedDirectlyByTheDetail) {
  struct Case {
    StorageError error;
    std::string text;
  };
  const Case cases[] = {
      {StorageError::sqlite("查询没有返回结果"), "数据库错误：查询没有返回结果"},
      {StorageError::io("“备份”是链接"), "文件错误：“备份”是链接"},
      {StorageError::json("有一项应为文本，却是空值"),
       "数据格式错误：有一项应为文本，却是空值"},
      {StorageError::legacy_directory("/tmp/data"), "旧数据目录无效：/tmp/data"},
      {StorageError::invalid_backup("x.db"), "备份文件无效：x.db"},
      {StorageError::invalid_import("没有数据"), "导入数据无效：没有数据"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_storage_error(c.error), c.text);
}

// The library's and the system's English stays for the log; the user reads Chinese.
void expect_texts(const StorageError& error, std::string_view shown, std::string_view words) {
  EXPECT_EQ(format_storage_error(error), shown);
  EXPECT_EQ(storage_error_words(error), words);
}

class RealFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the folder name keeps test processes that run at the same time from
    // sharing or deleting each other's database files.
    folder_ = std::filesystem::temp_directory_path() / ("pinlet-errors-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(RealFailures, SqliteFailuresAreShownInChinese) {
  auto db = sqlite::open(folder_ / "a.db");
  ASSERT_TRUE(db);
  ASSERT_TRUE(sqlite::execute(db->get(), "PRAGMA foreign_keys=ON; CREATE TABLE parent(id TEXT PRIMARY KEY);"
                                         "CREATE TABLE child(parent TEXT NOT NULL REFERENCES parent(id));"));
  // No parent row has id 'none', so the insert breaks the foreign key and fails.
  auto orphan = sqlite::execute(db->get(), "INSERT INTO child VALUES ('none')");
  ASSERT_FALSE(orphan);
  expect_texts(orphan.error(), "数据库错误：数据之间的关联不完整", "数据库错误：FOREIGN KEY constraint failed");

  // A second connection to the same file is needed to compete for the write lock that db takes
  // below.
  auto other = sqlite::open(folder_ / "a.db");
  ASSERT_TRUE(other);
  // A zero busy timeout makes the competing BEGIN fail at once with a locked error instead of
  // waiting for db to release its lock.
  sqlite3_busy_timeout(other->get(), 0);
  // BEGIN IMMEDIATE takes the write lock straight away, so the same statement on the other
  // connection cannot get it.
  ASSERT_TRUE(sqlite::execute(db->get(), "BEGIN IMMEDIATE"));
  auto locked = sqlite::execute(other->get(), "BEGIN IMMEDIATE");
  ASSERT_FALSE(locked);
  expect_texts(locked.error(), "数据库错误：数据库正被其他程序使用，已锁定", "数据库错误：database is locked");
}

TEST_F(RealFailures, SystemFailuresAreShownInChinese) {
  // Every write to /dev/full fails with no space left on the device, which gives a real ENOSPC
  // without filling a disk.
  auto full = write_file("/dev/full", "x");
  ASSERT_FALSE(full);
  expect_texts(full.error(), "文件错误：磁盘空间不足", "文件错误：No space left on device");

  // The parent folder "missing" is never created, so the write fails because the path does not
  // exist; only the shown text is checked here.
  auto into_missing = write_file(folder_ / "missing" / "x.db", "x");
  ASSERT_FALSE(into_missing);
  EXPECT_EQ(format_storage_error(into_missing.error()), "文件错误：文件或文件夹不存在");
}

TEST(StorageErrorText, CodesWithoutATextOfTheirOwnNameTheNumber) {
  // An error code with no text of its own is shown by its number in the general system-error
  // wording.
  EXPECT_EQ(format_storage_error(StorageError::io(std::error_code(4095, std::generic_category()))),
            "文件错误：系统错误（代码 4095）");
  // This extended SQLite I/O code has no wording of its own and is shown with the general text for
  // errors reading or writing the database file.
  EXPECT_EQ(format_storage_error(StorageError::sqlite(SQLITE_IOERR_FSYNC, "disk I/O error")),
            "数据库错误：读写数据库文件时出错");
}

}  // namespace
}  // namespace pinlet::storage
