/*
 * Checks the diagnostics report. recent_events gets raw log text directly, while
 * export_diagnostics runs through a CommandHarness on seeded data plus a log file. Private titles
 * and tag names are planted and must not appear in the written file, which is then parsed to
 * compare counts, the reduced settings and the fixed fields.
 */
#include <gtest/gtest.h>

#include <string>

#include "data_dir_fixture.hpp"
#include "diagnostics/app_version.hpp"
#include "diagnostics/diagnostics_report.hpp"
#include "diagnostics/event_log.hpp"
#include "snapshot_fixtures.hpp"

namespace pinlet::diagnostics {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using pinlet::testing::read_text;
using pinlet::testing::write_text;

std::string log_lines(int first, int last) {
  std::string text;
  // One JSON line per number from first to last inclusive; e.g. (1, 3) gives lines with n = 1, 2,
  // 3.
  for (int n = first; n <= last; ++n) text += R"({"event":"e","n":)" + std::to_string(n) + "}\n";
  return text;
}

TEST(RecentEvents, LastHundredLinesThatParse) {
  // Of 250 lines only the last hundred are kept, in file order, so n runs from 151 to 250.
  json events = recent_events(log_lines(1, 250));
  ASSERT_EQ(events.size(), 100u);
  EXPECT_EQ(events.front()["n"], 151);
  EXPECT_EQ(events.back()["n"], 250);

  // A broken line among the last hundred is left out, not replaced by an older one.
  events = recent_events(log_lines(1, 200) + "{broken\n" + log_lines(201, 299));
  // The broken line counts as one of the last hundred, leaving 201 to 299, which is 99 events.
  ASSERT_EQ(events.size(), 99u);
  EXPECT_EQ(events.front()["n"], 201);

  // CRLF endings and a final line without a newline both parse.
  events = recent_events("{\"n\":1}\r\n{\"n\":2}");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events.back()["n"], 2);
  EXPECT_TRUE(recent_events("").empty());
}

TEST(ExportDiagnostics, WritesCountsSettingsAndLogWithoutUserContent) {
  pinlet::testing::CommandHarness harness;
  using namespace storage::testing;
  // One to-do board and two note boards, one of them archived. Of the three to-dos, one is open,
  // one is done, and one is done and deleted, so every count differs.
  storage::AppSnapshot s = minimal_snapshot();
  storage::CategoryRecord archived = board("archived-note", 0);
  archived.is_archived = true;
  s.categories.push_back(board("note", 0));
  s.categories.push_back(archived);
  storage::TodoRecord open = todo("open");
  open.title = "秘密标题";
  storage::TodoRecord done = todo("done");
  done.is_done = true;
  storage::TodoRecord trashed_done = todo("trashed");
  trashed_done.is_done = true;
  trashed_done.deleted_at = "2026-01-01T00:00:00";
  s.todos = {open, done, trashed_done};
  s.tags = {tag("t", "私人标签")};
  s.settings = {{"themeId", "mint"}, {"isAutoSideCollapseEnabled", false}};
  harness.store(s);
  write_text(logs_dir(harness.data_dir()) / "pinlet.log", log_lines(1, 3));

  auto answer = harness.call("export_diagnostics");
  ASSERT_TRUE(answer) << answer.error();
  const fs::path file = answer->get<std::string>();
  EXPECT_EQ(file.parent_path(), harness.data_dir() / "exports");
  EXPECT_TRUE(file.filename().string().starts_with("pinlet-diagnostics-"));
  const std::string text = read_text(file);
  EXPECT_EQ(text.find("秘密标题"), std::string::npos);
  EXPECT_EQ(text.find("私人标签"), std::string::npos);
  EXPECT_TRUE(text.starts_with("{\n  \"appVersion\": \"" + std::string(kAppVersion) + "\",\n  \"architecture\": "));

  const json report = json::parse(text);
  EXPECT_EQ(report["counts"], (json{{"advancedReminders", 0}, {"archivedNotes", 1}, {"backups", 0},
                                     {"completedTodos", 1}, {"notes", 2}, {"openTodos", 1},
                                     {"quickAddPresets", 0}, {"savedFilters", 0}, {"tags", 1},
                                     {"templates", 0}, {"todos", 3}, {"trashedTodos", 1}}));
  // Settings appear under report names, e.g. isAutoSideCollapseEnabled as autoCollapse. A schedule
  // that was never stored shows as null.
  EXPECT_EQ(report["settings"], (json{{"autoCollapse", false}, {"backupSchedule", nullptr}, {"themeId", "mint"}}));
  EXPECT_EQ(report["recentEvents"].size(), 3u);
  EXPECT_EQ(report["platform"], "linux");
  EXPECT_EQ(report["schemaVersion"], 8);
  EXPECT_GT(report["databaseBytes"].get<std::uint64_t>(), 0u);
  EXPECT_EQ(report["privacy"], "此报告不包含待办标题、详情、步骤、标签名称或便签正文");
}

}  // namespace
}  // namespace pinlet::diagnostics
