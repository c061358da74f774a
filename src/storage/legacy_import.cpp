/*
 * Turns a folder of the earlier JSON files into a snapshot and stores it. Each file is read by
 * read_legacy_json and has its numeric text values scrubbed, and the four list files are parsed
 * together by the snapshot reader; settings are taken as they are. read_legacy_dir then checks tag
 * names, fills in missing boards and creation times, drops unknown tag links and checks save
 * limits. Only after that does import_legacy_dir copy the originals aside, optionally back up the
 * database, save, and record the import in metadata. Errors name the file they came from.
 */
#include "storage/legacy_import.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

#include "storage/backups.hpp"
#include "storage/file_io.hpp"
#include "storage/first_run.hpp"
#include "storage/metadata.hpp"
#include "storage/path_text.hpp"
#include "storage/record_json.hpp"
#include "storage/save.hpp"
#include "storage/save_limits.hpp"
#include "storage/time_stamps.hpp"

namespace pinlet::storage {
namespace {

namespace fs = std::filesystem;

// The files in the order they are read and copied; the first three count as data.
struct LegacyFile {
  // File name inside the legacy folder, used for reading, for copying and in error texts.
  std::string_view name;
  // Key under which the file's content goes in the snapshot document; refused_list_file maps a
  // failing key back to its file through it.
  std::string_view snapshot_key;
  // The only fields scrub_record may turn to null; empty for settings, which is never scrubbed.
  std::span<const NumberField> number_fields;
};

constexpr std::array<NumberField, 2> todo_numbers{{{"sortOrder", 9}, {"priority", 10}}};
constexpr std::array<NumberField, 1> note_numbers{{{"sortOrder", 5}}};
constexpr std::array<NumberField, 7> category_numbers{{{"kind", 2},
                                                       {"sortOrder", 3},
                                                       {"floatLeft", 8},
                                                       {"floatTop", 9},
                                                       {"floatWidth", 10},
                                                       {"floatHeight", 11},
                                                       {"archivedFromIndex", 15}}};
constexpr std::array<NumberField, 1> tag_numbers{{{"sortOrder", 3}}};

constexpr LegacyFile todos_file{"todos.json", "todos", todo_numbers};
constexpr LegacyFile notes_file{"notes.json", "notes", note_numbers};
constexpr LegacyFile categories_file{"categories.json", "categories", category_numbers};
constexpr LegacyFile tags_file{"tags.json", "tags", tag_numbers};
constexpr LegacyFile settings_file{"settings.json", "settings", {}};
// All five are copied to the backup folder. list_files leaves out settings, which is read as a
// plain value rather than through the snapshot reader.
constexpr std::array<LegacyFile, 5> legacy_files{todos_file, notes_file, categories_file, tags_file, settings_file};
constexpr std::array<LegacyFile, 4> list_files{todos_file, notes_file, categories_file, tags_file};

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// Any error while checking counts as absent.
bool file_exists(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(path, ignored);
}

bool is_non_finite_text(const nlohmann::json& value) {
  return value.is_string() && (value == "NaN" || value == "Infinity" || value == "-Infinity");
}

// An object record is looked up by key and an array record by position. A position past the end,
// or a record of any other type, is left alone. contains is checked first so that operator[] adds
// no key.
void scrub_record(nlohmann::json& record, std::span<const NumberField> number_fields) {
  for (const NumberField& field : number_fields) {
    nlohmann::json* value = nullptr;
    if (record.is_object() && record.contains(field.key)) value = &record[field.key];
    if (record.is_array() && field.position < record.size()) value = &record[field.position];
    if (value && is_non_finite_text(*value)) *value = nullptr;
  }
}

// A failure of one file, named by it: the notice at start-up says which file it was.
StorageError in_file(std::string_view name, StorageError error) {
  error.detail = std::string(name) + "：" + storage_error_reason(error);
  error.code = 0;
  return error;
}

// The list file whose records the snapshot reader refuses first (it reads keys in order).
std::string_view refused_list_file(const nlohmann::json& document) {
  // Each list is tried alone as a one-key document, in the object's key order, and the first that
  // fails alone is blamed. The result is empty when every list passes alone.
  for (const auto& [key, records] : document.items()) {
    if (!deserialize_app_snapshot(nlohmann::json{{key, records}})) {
      return std::ranges::find(list_files, key, &LegacyFile::snapshot_key)->name;
    }
  }
  return {};
}

// Reads the four list files as one snapshot document, so that their records follow exactly
// the snapshot reader's rules. An absent file leaves its list empty.
StorageResult<AppSnapshot> read_list_files(const fs::path& folder) {
  nlohmann::json document = nlohmann::json::object();
  for (const LegacyFile& file : list_files) {
    // An absent file gives an empty optional and is skipped; any read or parse error stops the
    // whole read.
    auto value = read_legacy_json(folder / file.name);
    if (!value) return std::unexpected(value.error());
    if (!*value) continue;
    // Scrubbing happens before the reader sees the records, so it meets null where the texts
    // "NaN", "Infinity" or "-Infinity" stood.
    scrub_non_finite_strings(**value, file.number_fields);
    document[file.snapshot_key] = std::move(**value);
  }
  // All four lists go through the reader at once; only on failure is each one retried alone to
  // find the file to name.
  auto lists = deserialize_app_snapshot(document);
  if (!lists) {
    return std::unexpected(in_file(refused_list_file(document), StorageError::json("内容格式不正确（" + lists.error() + "）")));
  }
  return std::move(*lists);
}

// The database keeps tag names unique regardless of ASCII case: two that differ only so would
// fail the save, so they are refused before anything is copied or written.
StorageResult<void> check_tag_names(const std::vector<TagRecord>& tags) {
  std::unordered_map<std::string, const std::string*> seen;
  for (const TagRecord& tag : tags) {
    // Folds only A to Z, so "Work" and "work" collide, while letters outside ASCII are compared as
    // they are.
    std::string folded = tag.name;
    std::ranges::transform(folded, folded.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
    // The map keeps the first spelling it sees, so the error quotes both names, the earlier one
    // first.
    auto [earlier, added] = seen.emplace(std::move(folded), &tag.name);
    if (!added) {
      return std::unexpected(in_file(tags_file.name, StorageError::invalid_import("标签“" + *earlier->second + "”与“" +
                                                                                  tag.name + "”只有大小写不同")));
    }
  }
  return {};
}

// A to-do may only name tags that come with it: anything else would fail the save.
void keep_imported_tags(AppSnapshot& snapshot) {
  std::unordered_set<std::string> tags;
  for (const auto& tag : snapshot.tags) tags.insert(tag.id);
  // Links to ids that no imported tag has are removed from each to-do; the tags themselves stay as
  // read.
  for (auto& todo : snapshot.todos) std::erase_if(todo.tag_ids, [&](const std::string& id) { return !tags.contains(id); });
}

StorageResult<void> copy_legacy_files(const fs::path& folder, const fs::path& backup_folder) {
  // Copying stops at the first failure; files already copied stay in the backup folder.
  if (auto created = create_folders(backup_folder); !created) return created;
  for (const LegacyFile& file : legacy_files) {
    if (!file_exists(folder / file.name)) continue;
    if (auto copied = copy_file_over(folder / file.name, backup_folder / file.name); !copied) return copied;
  }
  return {};
}

}  // namespace

StorageResult<std::optional<nlohmann::json>> read_legacy_json(const fs::path& file) {
  // A missing file is not an error: callers treat the empty optional as an absent list or as empty
  // settings.
  if (!file_exists(file)) return std::optional<nlohmann::json>();
  const std::string name = path_text(file.filename());
  auto bytes = read_file(file);
  if (!bytes) return std::unexpected(in_file(name, bytes.error()));
  std::string_view text = *bytes;
  // Only one leading byte-order mark is dropped, before the UTF-8 check and the parse.
  if (text.starts_with(byte_order_mark)) text.remove_prefix(byte_order_mark.size());
  if (!is_valid_utf8(text)) return std::unexpected(in_file(name, StorageError::io("不是 UTF-8 文本")));
  auto value = parse_json_text(text);
  if (!value) return std::unexpected(in_file(name, StorageError::json(value.error())));
  return std::optional(std::move(*value));
}

void scrub_non_finite_strings(nlohmann::json& records, std::span<const NumberField> number_fields) {
  // A top level that is not an array is left untouched here; the snapshot reader judges it.
  if (!records.is_array()) return;
  for (auto& record : records) scrub_record(record, number_fields);
}

StorageResult<std::optional<AppSnapshot>> read_legacy_dir(const fs::path& folder, const std::string& imported_at) {
  std::error_code ignored;
  if (!fs::is_directory(folder, ignored)) return std::unexpected(StorageError::legacy_directory(path_text(folder)));
  // Only these three files mark a folder as holding data, so a folder with only notes.json or
  // tags.json imports nothing.
  if (!file_exists(folder / todos_file.name) && !file_exists(folder / categories_file.name) &&
      !file_exists(folder / settings_file.name)) {
    return std::optional<AppSnapshot>();
  }

  auto lists = read_list_files(folder);
  if (!lists) return std::unexpected(lists.error());
  // The first-run snapshot supplies the schema version and the default boards, which are set
  // aside; its notes and settings are replaced below.
  AppSnapshot snapshot = default_snapshot();
  const std::vector<CategoryRecord> default_boards = std::move(snapshot.categories);
  snapshot.todos = std::move(lists->todos);
  snapshot.notes = std::move(lists->notes);
  snapshot.categories = std::move(lists->categories);
  snapshot.tags = std::move(lists->tags);
  auto settings = read_legacy_json(folder / settings_file.name);
  if (!settings) return std::unexpected(settings.error());
  // An absent settings.json gives an empty object, not the first-run settings.
  snapshot.settings = settings->value_or(nlohmann::json::object());

  if (auto names = check_tag_names(snapshot.tags); !names) return std::unexpected(names.error());
  // Boards come from the first-run snapshot only when the folder had none.
  if (snapshot.categories.empty()) snapshot.categories = default_boards;
  for (auto& category : snapshot.categories) {
    // A board without created_at takes its updated_at; if that is also empty, it takes
    // imported_at.
    if (category.created_at.empty()) category.created_at = category.updated_at.empty() ? imported_at : category.updated_at;
  }
  keep_imported_tags(snapshot);
  // Data beyond what a save carries is refused as a Json error rather than cut down.
  if (auto beyond = beyond_save_limits(snapshot)) return std::unexpected(StorageError::json(std::move(*beyond)));
  snapshot.migration = {.imported_legacy_data = true, .legacy_source = path_text(folder), .imported_at = imported_at};
  return std::optional(std::move(snapshot));
}

StorageResult<bool> import_legacy_dir(const Storage& storage, const fs::path& folder, SafetyBackup backup) {
  // One instant gives both the import time and the backup folder's stamp, so the two match.
  const auto now = Clock::now();
  const std::string imported_at = format_rfc3339(now);
  auto read = read_legacy_dir(folder, imported_at);
  if (!read) return std::unexpected(read.error());
  // A folder without data returns false before anything is copied or saved.
  if (!*read) return false;
  const AppSnapshot& snapshot = **read;

  const fs::path backup_folder = storage.data_dir / ("legacy-backup-" + local_file_stamp(now));
  // The originals are copied aside before the database is touched; if the copy fails, nothing is
  // saved.
  if (auto copied = copy_legacy_files(folder, backup_folder); !copied) return std::unexpected(copied.error());
  if (backup == SafetyBackup::manual) {
    if (auto made = create_backup(storage, false); !made) return std::unexpected(made.error());
  }
  if (auto saved = save_all(storage, snapshot); !saved) return std::unexpected(saved.error());

  const std::pair<std::string_view, std::string> keys[] = {
      {meta_key::legacy_imported, "1"},
      {meta_key::legacy_source, *snapshot.migration.legacy_source},
      {meta_key::legacy_imported_at, imported_at},
  };
  // Metadata is written after the save, one key at a time, stopping at the first failure.
  for (const auto& [key, value] : keys) {
    if (auto written = set_meta(storage, key, value); !written) return std::unexpected(written.error());
  }
  return true;
}

}  // namespace pinlet::storage
