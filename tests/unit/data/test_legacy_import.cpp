/*
 * Checks the import of a folder of old JSON files into an empty storage. Each test writes files
 * into a temporary legacy folder and runs import_legacy_dir against a Storage opened on a separate
 * temporary data folder. It then checks the returned flag, what load_all reads back, the
 * "legacy_imported" metadata and whether a "legacy-backup-" copy folder appeared in the data
 * folder. A true value means data was imported. False means the folder held nothing to import. An
 * error means the database was left empty.
 */
#include <gtest/gtest.h>

#include "data_dir_fixture.hpp"
#include "storage/legacy_import.hpp"
#include "storage/metadata.hpp"

namespace pinlet::storage {
namespace {

namespace fs = std::filesystem;
using pinlet::testing::entry_count;
using pinlet::testing::TempDir;
using pinlet::testing::write_text;

// Each test gets its own pair of temporary folders and a Storage opened on the data folder, so no
// state carries from one test to the next.
class LegacyImport : public ::testing::Test {
 protected:
  StorageResult<bool> import_folder() { return import_legacy_dir(storage_, legacy_.path()); }

  void write(std::string_view name, std::string_view text) { write_text(legacy_.path() / name, text); }

  // Returns the first entry in the data folder whose name starts with "legacy-backup-", in
  // directory_iterator's order, or an empty path when there is none; callers read empty() as "no
  // copies were made".
  fs::path legacy_backup_folder() {
    for (const auto& entry : fs::directory_iterator(data_.path())) {
      if (entry.path().filename().string().starts_with("legacy-backup-")) return entry.path();
    }
    return {};
  }

  TempDir data_;
  TempDir legacy_;
  // Members are initialized in declaration order, and this initializer reads data_.path(), so
  // storage_ must stay declared after data_.
  Storage storage_ = pinlet::testing::open_or_fail(data_.path());
};

// A folder with only notes and tags counts as no data: the call succeeds with false, makes no
// copies and leaves the database empty.
TEST_F(LegacyImport, NotesAndTagsAloneAreNoData) {
  write("notes.json", R"([{"id":"n","title":"旧便签"}])");
  write("tags.json", R"([{"id":"t","name":"工作"}])");
  auto imported = import_folder();
  ASSERT_TRUE(imported);
  EXPECT_FALSE(*imported);
  EXPECT_TRUE(legacy_backup_folder().empty());
  EXPECT_TRUE(*database_is_empty(storage_));
}

TEST_F(LegacyImport, ImportsTheFolderAndRecordsIt) {
  // A byte-order mark, a to-do titled "NaN", a board position written as "NaN", a tag id no
  // tag has, a board without createdAt.
  write("todos.json",
        "\xEF\xBB\xBF"
        R"([{"id":"a","title":"NaN","categoryId":"c1","tagIds":["t","ghost"]},{"title":"无 id"}])");
  // c1 has an empty createdAt but an updatedAt, which becomes its created_at; c2 has neither, so
  // it gets the import time, the same value stored as migration.imported_at.
  write("categories.json",
        R"([{"id":"c1","title":"待办","kind":1,"createdAt":"","updatedAt":"2020-01-01T00:00:00+08:00","floatLeft":"NaN"},
            {"id":"c2","title":"便签","kind":0,"createdAt":"","updatedAt":""}])");
  write("tags.json", R"([{"id":"t","name":"工作"}])");
  // A settings value that is a list rather than an object is stored as it is.
  write("settings.json", R"(["a list"])");

  auto imported = import_folder();
  ASSERT_TRUE(imported) << imported.error().detail;
  EXPECT_TRUE(*imported);

  auto stored = load_all(storage_);
  ASSERT_TRUE(stored);
  // The to-do without an id is kept and given a 32-character generated id; the unknown tag id
  // "ghost" is dropped, and the title "NaN" stays a string.
  ASSERT_EQ(stored->todos.size(), 2u);
  EXPECT_EQ(stored->todos[0].title, "NaN");
  EXPECT_EQ(stored->todos[0].tag_ids, (std::vector<std::string>{"t"}));
  EXPECT_EQ(stored->todos[1].id.size(), 32u);
  EXPECT_TRUE(stored->notes.empty());
  ASSERT_EQ(stored->categories.size(), 2u);
  EXPECT_EQ(stored->categories[0].created_at, "2020-01-01T00:00:00+08:00");
  // The board position written as the string "NaN" reads back as false.
  EXPECT_FALSE(stored->categories[0].float_left);
  EXPECT_FALSE(stored->categories[1].created_at.empty());
  EXPECT_EQ(stored->settings, nlohmann::json::array({"a list"}));
  EXPECT_TRUE(stored->migration.imported_legacy_data);
  EXPECT_EQ(stored->migration.legacy_source, legacy_.path().string());
  EXPECT_EQ(stored->migration.imported_at, stored->categories[1].created_at);
  EXPECT_EQ(get_meta(storage_, "legacy_imported").value(), "1");

  const fs::path copies = legacy_backup_folder();
  ASSERT_FALSE(copies.empty());
  // Four files were written, so four copies are expected, each readable and writable by the owner
  // only.
  EXPECT_EQ(entry_count(copies), 4u);
  EXPECT_FALSE(fs::exists(copies / "notes.json"));
  for (const auto& copy : fs::directory_iterator(copies)) {
    EXPECT_EQ(copy.status().permissions(), fs::perms::owner_read | fs::perms::owner_write) << copy.path();
  }
}

// Runs with no categories file and with an empty list. Each case uses fresh folders and a fresh
// Storage so the second case does not see the first one's import. Settings alone count as data,
// and both cases end with the two default boards.
TEST_F(LegacyImport, SettingsAloneOrNoBoardsGiveTheDefaultBoards) {
  for (const char* categories : {"", "[]"}) {
    TempDir data;
    Storage storage = pinlet::testing::open_or_fail(data.path());
    TempDir legacy;
    write_text(legacy.path() / "settings.json", R"({"themeId":"mint"})");
    if (*categories) write_text(legacy.path() / "categories.json", categories);
    // value_or(false) makes both an error and a "no data" result fail here.
    ASSERT_TRUE(import_legacy_dir(storage, legacy.path()).value_or(false));
    auto stored = load_all(storage);
    ASSERT_EQ(stored->categories.size(), 2u);
    EXPECT_EQ(stored->categories[0].kind, 1);
    EXPECT_EQ(stored->categories[1].title, "便签");
    EXPECT_TRUE(stored->todos.empty() && stored->tags.empty() && stored->notes.empty());
    EXPECT_EQ(stored->settings, (nlohmann::json{{"themeId", "mint"}}));
  }
}

TEST_F(LegacyImport, BadFilesFailWithoutWriting) {
  // The start-up notice shows these texts: each names its file and says what is wrong.
  const std::tuple<std::string, StorageError::Kind, std::string> cases[] = {
      {R"([{"id":"a","priority":1.5}])", StorageError::Kind::Json,
       "todos.json：内容格式不正确（有一项应为整数，却是数字 1.5）"},
      {R"({"id":"a"})", StorageError::Kind::Json, "todos.json：内容格式不正确（有一项应为列表，却是对象）"},
      {"[{", StorageError::Kind::Json, "todos.json：不是有效的 JSON（"},
      {std::string(129, '[') + std::string(129, ']'), StorageError::Kind::Json, "todos.json：层级嵌套超过 128 层"},
      {"[\"\xff\"]", StorageError::Kind::Io, "todos.json：不是 UTF-8 文本"},
  };
  for (const auto& [text, kind, detail] : cases) {
    write("todos.json", text);
    auto imported = import_folder();
    ASSERT_FALSE(imported) << text;
    EXPECT_EQ(imported.error().kind, kind) << text << ": " << imported.error().detail;
    EXPECT_TRUE(imported.error().detail.starts_with(detail)) << imported.error().detail;
  }
  fs::remove(legacy_.path() / "todos.json");
  fs::create_directory(legacy_.path() / "todos.json");
  auto folder_as_file = import_folder();
  ASSERT_FALSE(folder_as_file);
  EXPECT_EQ(folder_as_file.error().kind, StorageError::Kind::Io);
  EXPECT_TRUE(*database_is_empty(storage_));
}

// The database keeps tag names unique without regard to ASCII case: such a pair would fail the
// save, so the folder is refused before anything is copied.
TEST_F(LegacyImport, TagNamesEqualButForAsciiCaseAreRefusedBeforeAnythingIsCopied) {
  // An empty to-do list, so the tags file alone decides the outcome.
  write("todos.json", "[]");
  write("tags.json", R"([{"id":"a","name":"Work"},{"id":"b","name":"Ärger"},{"id":"c","name":"work"}])");
  auto refused = import_folder();
  ASSERT_FALSE(refused);
  EXPECT_EQ(format_storage_error(refused.error()), "导入数据无效：tags.json：标签“Work”与“work”只有大小写不同");
  EXPECT_TRUE(legacy_backup_folder().empty());
  EXPECT_TRUE(*database_is_empty(storage_));

  write("tags.json", R"([{"id":"a","name":"Ärger"},{"id":"b","name":"ärger"}])");  // only A-Z fold
  // After the refusal the same folder imports, so the refusal left nothing behind that blocks a
  // later try.
  EXPECT_TRUE(import_folder().value_or(false));
}

TEST_F(LegacyImport, SettingsNestedDeeperThanASaveTakesAreRefused) {
  // The outer object plus 125 nested lists make 126 levels, one more than the 125 the message
  // allows.
  write("settings.json", "{\"deep\":" + std::string(125, '[') + std::string(125, ']') + "}");
  auto refused = import_folder();
  ASSERT_FALSE(refused);
  EXPECT_EQ(format_storage_error(refused.error()), "数据格式错误：设置的嵌套层级超过 125 层");
  EXPECT_TRUE(legacy_backup_folder().empty());
  EXPECT_TRUE(*database_is_empty(storage_));
}

TEST_F(LegacyImport, RefusesAPathThatIsNoFolder) {
  write("todos.json", "[]");
  // A regular file and a path that does not exist are refused with the same message, followed by
  // the path.
  for (const fs::path& path : {legacy_.path() / "todos.json", legacy_.path() / "missing"}) {
    auto imported = import_legacy_dir(storage_, path);
    ASSERT_FALSE(imported);
    EXPECT_EQ(format_storage_error(imported.error()), "旧数据目录无效：" + path.string());
  }
}

}  // namespace
}  // namespace pinlet::storage
