/*
 * Tests the first-run storage helpers: new record ids, RFC 3339 formatting of an instant in the
 * process's local time zone, and the default snapshot a fresh store starts from. The time tests
 * switch TZ through a scoped TimeZone object, so each case sees its own zone and the previous
 * setting comes back afterwards.
 */
#include "storage/first_run.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <regex>
#include <set>

#include "storage/record_json.hpp"

namespace pinlet::storage {
namespace {

// Thirty-two lower-case hex digits without hyphens, with the version digit 4 in position 13 and a
// variant digit of 8, 9, a or b in position 17.
const std::regex record_id_form("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}");

TEST(NewRecordId, IsAVersion4UuidInLowerCaseHexAndUnique) {
  std::set<std::string> seen;
  // 2000 ids, each of which must match the form and differ from all the others.
  for (int i = 0; i < 2000; ++i) {
    std::string id = new_record_id();
    ASSERT_TRUE(std::regex_match(id, record_id_form)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 2000u);
}

// Runs the body with the process's time zone set to `zone` (POSIX TZ rules need no tz database).
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    // An empty optional means TZ was unset, so the destructor then unsets it instead of setting an
    // empty value.
    if (const char* old = std::getenv("TZ")) previous_ = old;
    setenv("TZ", zone, 1);
    // tzset makes the C library reread TZ; without it, local-time conversions could keep using the
    // old zone.
    tzset();
  }
  ~TimeZone() {
    if (previous_)
      setenv("TZ", previous_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> previous_;
};

TEST(FormatRfc3339, WritesLocalTimeWithOffsetAndShortestExactFraction) {
  using namespace std::chrono;
  const sys_seconds noon_in_utc8 = sys_days{2024y / May / 1} + 4h;  // 12:00 at +08:00
  struct Case {
    const char* zone;
    system_clock::time_point instant;
    const char* text;
  };
  // POSIX TZ offsets count west as positive, so "CST-8" is +08:00 and "NST+3:30" is -03:30. The
  // fraction is written with 3, 6 or 9 digits, the fewest that hold it exactly: 123 µs needs six
  // and 123.4 µs needs nine. The EST row crosses into the previous year, and the CET rows pick
  // standard or summer time by date.
  const Case cases[] = {
      {"CST-8", noon_in_utc8, "2024-05-01T12:00:00+08:00"},
      {"CST-8", noon_in_utc8 + 250ms, "2024-05-01T12:00:00.250+08:00"},
      {"CST-8", noon_in_utc8 + 123us, "2024-05-01T12:00:00.000123+08:00"},
      {"CST-8", noon_in_utc8 + 123400ns, "2024-05-01T12:00:00.000123400+08:00"},
      {"CST-8", noon_in_utc8 + 999999999ns, "2024-05-01T12:00:00.999999999+08:00"},
      {"UTC0", noon_in_utc8, "2024-05-01T04:00:00+00:00"},
      {"NST+3:30", noon_in_utc8, "2024-05-01T00:30:00-03:30"},
      {"EST+5", sys_days{2024y / January / 1} + 3h, "2023-12-31T22:00:00-05:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", sys_days{2024y / January / 15}, "2024-01-15T01:00:00+01:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", sys_days{2024y / July / 15}, "2024-07-15T02:00:00+02:00"},
  };
  for (const Case& c : cases) {
    // Scoped to one iteration, so each case restores TZ before the next one sets it.
    TimeZone zone(c.zone);
    EXPECT_EQ(format_rfc3339(c.instant), c.text) << c.zone;
  }
}

TEST(NowRfc3339, HasTheRfc3339Form) {
  const std::regex form(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{3}|\.\d{6}|\.\d{9})?[+-]\d{2}:\d{2})");
  EXPECT_TRUE(std::regex_match(now_rfc3339(), form)) << now_rfc3339();
}

TEST(DefaultSnapshot, HoldsTheTwoBoardsTheNoteAndTheFirstRunSettings) {
  AppSnapshot first = default_snapshot();
  AppSnapshot second = default_snapshot();

  EXPECT_EQ(first.schema_version, 8);
  EXPECT_TRUE(first.todos.empty() && first.tags.empty() && first.templates.empty());
  EXPECT_TRUE(first.quick_add_presets.empty() && first.saved_filters.empty() && first.advanced_reminders.empty());
  ASSERT_EQ(first.categories.size(), 2u);
  ASSERT_EQ(first.notes.size(), 1u);

  const CategoryRecord& todo_board = first.categories[0];
  const CategoryRecord& note_board = first.categories[1];
  EXPECT_EQ(todo_board.title, "待办");
  EXPECT_EQ(todo_board.kind, 1);
  EXPECT_EQ(todo_board.sort_order, 0);
  EXPECT_EQ(note_board.title, "便签");
  EXPECT_EQ(note_board.kind, 0);
  EXPECT_EQ(note_board.sort_order, 1);
  // One timestamp serves for both creation and update.
  EXPECT_EQ(todo_board.created_at, todo_board.updated_at);
  EXPECT_EQ(first.notes[0].title, "");
  EXPECT_EQ(first.notes[0].created_at, first.notes[0].updated_at);
  EXPECT_FALSE(first.migration.imported_legacy_data);
  EXPECT_FALSE(first.migration.legacy_source || first.migration.imported_at);

  // Each call makes fresh ids, and activeCategoryId names the first board of its own snapshot.
  EXPECT_NE(todo_board.id, note_board.id);
  EXPECT_NE(todo_board.id, second.categories[0].id);
  EXPECT_NE(first.notes[0].id, second.notes[0].id);
  EXPECT_EQ(first.settings["activeCategoryId"], todo_board.id);
  EXPECT_EQ(second.settings["activeCategoryId"], second.categories[0].id);
}

TEST(DefaultSnapshot, WritesItsSettingsInByteOrderOfTheKeys) {
  AppSnapshot snapshot = default_snapshot();
  std::string text = serialize_app_snapshot(snapshot);
  std::string settings = R"("settings":{"activeCategoryId":")" + snapshot.categories[0].id +
                         R"(","backupRetention":10,"backupSchedule":"off","boardScope":0,)"
                         R"("confirmClearCompleted":true,"isAutoSideCollapseEnabled":true,"layoutPresetVersion":1,)"
                         R"("onboardingCompleted":false,"showCompletionToast":true,"themeId":"warm-order"},)";
  EXPECT_NE(text.find(settings), std::string::npos) << text;
}

}  // namespace
}  // namespace pinlet::storage
