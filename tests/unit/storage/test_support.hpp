/*
 * Support for the storage tests: a self-deleting temporary data directory, helpers that open
 * storage or run SQL and report failures through GoogleTest, builders for small records and a
 * snapshot, a diff of two snapshots into SnapshotChanges, and raw file reads and writes. The query
 * helpers record a failure and then return a fallback value, so a test keeps running after a bad
 * query.
 */
#pragma once
// Helpers of the storage tests: a private data directory, small snapshots, raw SQL on a file.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "storage/database.hpp"
#include "storage/metadata.hpp"
#include "storage/record_json.hpp"
#include "storage/records.hpp"

namespace pinlet::storage::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pinlet-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of the pattern in place and creates the folder, so each TempDir
    // gets its own unique name.
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // Copying is deleted so that only one object removes the folder.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline Storage open_or_fail(const std::filesystem::path& data_dir) {
  auto storage = open_storage(data_dir);
  if (!storage) {
    // ASSERT_* can only be used in functions that return void, so this records the failure and
    // then aborts, since there is no Storage to return.
    ADD_FAILURE() << storage.error().detail;
    std::abort();
  }
  return std::move(*storage);
}

// Runs SQL on the file through a connection of its own.
inline void exec_on(const std::filesystem::path& file, const std::string& sql) {
  auto connection = open_connection(file);
  // ASSERT here returns only from this helper, not from the calling test.
  ASSERT_TRUE(connection.has_value());
  auto done = sqlite::execute(connection->get(), sql);
  ASSERT_TRUE(done.has_value()) << done.error().detail << " in " << sql;
}

inline std::string first_text_of(const Storage& storage, const std::string& sql) {
  auto text = sqlite::first_text(storage.db(), sql);
  // error() is read only when there is no value, because the message expression is built in either
  // case.
  EXPECT_TRUE(text.has_value()) << (text ? "" : text.error().detail);
  // An empty string comes back on error, so callers should check for a recorded failure rather
  // than test for "".
  return text.value_or("");
}

inline std::int64_t count_of(const Storage& storage, const std::string& sql) {
  auto count = sqlite::first_integer(storage.db(), sql);
  EXPECT_TRUE(count.has_value()) << (count ? "" : count.error().detail);
  // -1 marks a failed query, since a COUNT result is never negative.
  return count.value_or(-1);
}

inline std::optional<std::string> meta_of(const Storage& storage, std::string_view key) {
  auto value = get_meta(storage, key);
  EXPECT_TRUE(value.has_value());
  // A failed lookup also becomes an empty optional, the same value as a missing key apart from the
  // recorded failure.
  return value.value_or(std::optional<std::string>());
}

// A record of any type with only its id set.
template <class Record>
Record with_id(std::string id) {
  // Record must be default-constructible and have an id member.
  Record record;
  record.id = std::move(id);
  return record;
}

inline TagRecord tag(std::string id, std::string name, std::int64_t sort_order = 0) {
  return {.id = std::move(id), .name = std::move(name), .color = "#E8734A", .sort_order = sort_order};
}

inline TodoRecord todo(std::string id, std::string title, std::vector<std::string> tag_ids = {}) {
  TodoRecord record;
  record.id = std::move(id);
  record.title = std::move(title);
  record.created_at = "2024-05-01T08:00:00.000";
  record.tag_ids = std::move(tag_ids);
  return record;
}

inline CategoryRecord board(std::string id, std::string title, std::int64_t kind, std::int64_t sort_order) {
  CategoryRecord record;
  record.id = std::move(id);
  record.title = std::move(title);
  record.kind = kind;
  record.sort_order = sort_order;
  record.created_at = record.updated_at = "2024-05-01T08:00:00+08:00";
  return record;
}

// One board, two tags, two to-dos and the settings object.
inline AppSnapshot small_snapshot() {
  AppSnapshot snapshot;
  snapshot.schema_version = 8;
  snapshot.categories = {board("c1", "待办", 1, 0)};
  snapshot.tags = {tag("g1", "工作", 0), tag("g2", "家", 1)};
  snapshot.todos = {todo("t1", "买牛奶", {"g1"}), todo("t2", "写报告", {"g1", "g2"})};
  // The two to-dos get different sort orders.
  snapshot.todos[1].sort_order = 1;
  snapshot.settings = {{"backupSchedule", "off"}};
  return snapshot;
}

inline std::string json_of(const AppSnapshot& snapshot) { return serialize_app_snapshot(snapshot); }

// The changes that take a database holding `before` to `after`, as the page sends them: per
// list the records that are new or differ, and the ids that are gone; the settings whole.
inline SnapshotChanges changes_between(const AppSnapshot& before, const AppSnapshot& after) {
  SnapshotChanges changes;
  auto list = [](const auto& old_records, const auto& new_records, auto& changed, std::vector<std::string>& removed) {
    for (const auto& record : new_records) {
      auto same = [&](const auto& old) { return old == record; };
      // A record counts as changed when no equal record exists in before, so both new ids and
      // edited ones land here. For example, before {t1,t2} and after {t1 edited, t3} gives changed
      // {t1 edited, t3} and removed {t2}.
      if (std::ranges::find_if(old_records, same) == old_records.end()) changed.push_back(record);
    }
    for (const auto& old : old_records) {
      auto kept = [&](const auto& record) { return record.id == old.id; };
      // Removal is matched by id alone, so an edited record is never listed as removed.
      if (std::ranges::find_if(new_records, kept) == new_records.end()) removed.push_back(old.id);
    }
  };
  AppSnapshot& c = changes.changed;
  RemovedIds& r = changes.removed;
  c.schema_version = after.schema_version;
  // The settings and schema version are always sent whole, even when they have not changed.
  c.settings = after.settings;
  list(before.todos, after.todos, c.todos, r.todos);
  list(before.notes, after.notes, c.notes, r.notes);
  list(before.categories, after.categories, c.categories, r.categories);
  list(before.tags, after.tags, c.tags, r.tags);
  list(before.templates, after.templates, c.templates, r.templates);
  list(before.quick_add_presets, after.quick_add_presets, c.quick_add_presets, r.quick_add_presets);
  list(before.saved_filters, after.saved_filters, c.saved_filters, r.saved_filters);
  list(before.advanced_reminders, after.advanced_reminders, c.advanced_reminders, r.advanced_reminders);
  return changes;
}

inline void write_bytes(const std::filesystem::path& file, const std::string& bytes) {
  // The temporary stream is flushed and closed at the end of this statement, and trunc replaces
  // any earlier content.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // The istreambuf_iterator reads every byte, including whitespace, and an unopenable file gives
  // an empty string.
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace pinlet::storage::testing
