/*
 * Builds the diagnostics report from the loaded snapshot: record counts, database size, backup
 * count, three settings and the newest log lines that parse as JSON. `export_diagnostics_report`
 * loads the stored data, creates the exports folder, gathers the size, the backups and the log,
 * assembles the report and writes it as one file. A failed load, folder creation, backup scan or
 * write returns that storage error. A database size that cannot be read becomes 0, and a log that
 * cannot be read becomes empty text.
 */
#include "diagnostics/diagnostics_report.hpp"

#include <algorithm>
#include <vector>

#include "diagnostics/app_version.hpp"
#include "diagnostics/event_log.hpp"
#include "storage/backups.hpp"
#include "storage/exports.hpp"
#include "storage/file_io.hpp"
#include "storage/first_run.hpp"
#include "storage/load.hpp"
#include "storage/path_text.hpp"
#include "storage/record_json.hpp"

namespace pinlet::diagnostics {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using storage::AppSnapshot;

constexpr std::string_view privacy_note = "此报告不包含待办标题、详情、步骤、标签名称或便签正文";

constexpr std::string_view platform_name() {
#if defined(__linux__)
  return "linux";
#else
  return "unknown";
#endif
}

constexpr std::string_view architecture_name() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "x86";
#elif defined(__arm__)
  return "arm";
#else
  return "unknown";
#endif
}

// Wraps `std::ranges::count_if` so that its signed count comes back as the `size_t` the other
// counts use.
template <class Record, class Test>
std::size_t count_if(const std::vector<Record>& records, Test test) {
  return static_cast<std::size_t>(std::ranges::count_if(records, test));
}

json record_counts(const AppSnapshot& s, std::size_t backups) {
  // Only categories of kind 0 are counted, as notes; categories of any other kind appear in no
  // count.
  auto is_note = [](const storage::CategoryRecord& c) { return c.kind == 0; };
  auto is_live = [](const storage::TodoRecord& t) { return !t.deleted_at; };
  return {
      {"advancedReminders", s.advanced_reminders.size()},
      {"archivedNotes", count_if(s.categories, [&](const auto& c) { return is_note(c) && c.is_archived; })},
      {"backups", backups},
      {"completedTodos", count_if(s.todos, [&](const auto& t) { return is_live(t) && t.is_done; })},
      {"notes", count_if(s.categories, is_note)},
      {"openTodos", count_if(s.todos, [&](const auto& t) { return is_live(t) && !t.is_done; })},
      {"quickAddPresets", s.quick_add_presets.size()},
      {"savedFilters", s.saved_filters.size()},
      {"tags", s.tags.size()},
      {"templates", s.templates.size()},
      {"todos", s.todos.size()},
      {"trashedTodos", count_if(s.todos, [&](const auto& t) { return !is_live(t); })},
  };
}

json setting(const json& settings, const char* key) {
  // Settings that are not an object, or a missing key, give null, so the report always has all
  // three setting keys.
  if (!settings.is_object()) return nullptr;
  const auto found = settings.find(key);
  return found == settings.end() ? json(nullptr) : *found;
}

std::uintmax_t file_size_or_zero(const fs::path& file) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(file, error);
  // Any error, such as a missing database file, reports 0 bytes instead of failing the export.
  return error ? 0 : size;
}

// The log's text, or nothing when it cannot be read as UTF-8.
std::string readable_log(const fs::path& data_dir) {
  auto text = storage::read_file(logs_dir(data_dir) / "pinlet.log");
  // A missing or non-UTF-8 log gives empty text, and so an empty `recentEvents`.
  return text && storage::is_valid_utf8(*text) ? std::move(*text) : std::string();
}

}  // namespace

json recent_events(std::string_view log_text, std::size_t limit) {
  std::vector<std::string_view> lines;
  while (!log_text.empty()) {
    const std::size_t end = log_text.find('\n');
    std::string_view line = log_text.substr(0, end);
    // A trailing '\r' is dropped only before a '\n', so "a\r\nb" gives "a" and "b"; a last line
    // without a newline is kept, and text that ends in '\n' adds no empty line.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    log_text.remove_prefix(end == std::string_view::npos ? log_text.size() : end + 1);
  }
  json events = json::array();
  // Counts every line, empty or not: with 150 lines and a limit of 100, it starts at index 50.
  // Lines that fail to parse are skipped, so fewer than `limit` events may come back.
  for (std::size_t i = lines.size() > limit ? lines.size() - limit : 0; i < lines.size(); ++i) {
    if (auto value = storage::parse_json_text(lines[i])) events.push_back(std::move(*value));
  }
  return events;
}

json diagnostics_report(const ReportInputs& in) {
  return {
      {"appVersion", kAppVersion},
      {"architecture", architecture_name()},
      {"counts", record_counts(in.snapshot, in.backups)},
      {"databaseBytes", in.database_bytes},
      {"generatedAt", in.generated_at},
      {"platform", platform_name()},
      {"privacy", privacy_note},
      {"recentEvents", recent_events(in.log_text)},
      {"schemaVersion", in.snapshot.schema_version},
      {"settings",
       {{"autoCollapse", setting(in.snapshot.settings, "isAutoSideCollapseEnabled")},
        {"backupSchedule", setting(in.snapshot.settings, "backupSchedule")},
        {"themeId", setting(in.snapshot.settings, "themeId")}}},
  };
}

storage::StorageResult<fs::path> export_diagnostics_report(const storage::Storage& storage) {
  auto snapshot = storage::load_all(storage);
  if (!snapshot) return std::unexpected(snapshot.error());
  const fs::path exports = storage::exports_dir(storage.data_dir);
  if (auto created = storage::create_folders(exports); !created) return std::unexpected(created.error());
  // The file name's time and `generated_at` come from separate clock reads, so the two can differ
  // slightly.
  const fs::path file = exports / storage::export_file_name("pinlet-diagnostics-", storage::Clock::now());
  const std::uintmax_t database_bytes = file_size_or_zero(storage::database_path(storage.data_dir));
  const std::string generated_at = storage::now_rfc3339();
  auto backups = storage::scan_backups(storage.data_dir);
  if (!backups) return std::unexpected(backups.error());
  const std::string log_text = readable_log(storage.data_dir);

  const json report = diagnostics_report({*snapshot, backups->size(), database_bytes, log_text, generated_at});
  // Pretty-printed with two-space indents; invalid UTF-8 in any value is replaced instead of
  // throwing.
  const std::string text = report.dump(2, ' ', false, json::error_handler_t::replace);
  // The text is written to the path that `write_whole` passes in, and the report's path is
  // returned only when that write succeeds.
  auto written = storage::write_whole(file, [&](const fs::path& partial) { return storage::write_file(partial, text); });
  if (!written) return std::unexpected(written.error());
  return file;
}

}  // namespace pinlet::diagnostics
