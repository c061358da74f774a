/*
 * Checks normalize_snapshot, which repairs a snapshot before it is stored. It refuses one with no
 * fixed to-do board. Otherwise it keeps the first such board, moves every to-do onto it and points
 * the active category at a live board. It also drops unknown tag ids, replaces bad colours, clamps
 * or clears template, preset, filter and reminder values, and sets the schema version to 8.
 * normalized() fails the test on an error and returns an empty snapshot, so later checks still
 * run.
 */
#include <gtest/gtest.h>

#include "snapshot_fixtures.hpp"
#include "storage/snapshot_normalizer.hpp"

namespace pinlet::storage {
namespace {

using namespace testing;

AppSnapshot normalized(AppSnapshot snapshot) {
  auto result = normalize_snapshot(std::move(snapshot));
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().detail);
  return result.value_or(AppSnapshot{});
}

// A snapshot whose only board has kind 0 is refused as InvalidImport.
TEST(NormalizeSnapshot, RefusesSnapshotWithoutFixedBoard) {
  AppSnapshot s = minimal_snapshot();
  s.categories = {board("note", 0)};
  auto result = normalize_snapshot(s);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, StorageError::Kind::InvalidImport);
  EXPECT_EQ(result.error().detail, "缺少固定待办分类");
}

// Of the four boards, only "note" and the first fixed board "first" remain, in their original
// order. The second fixed board and the kind 2 board are gone. "first" is unarchived, its archive
// fields are cleared and its sort order is reset to 0. Every to-do lands on it, including one on a
// missing board. Settings that are a list are replaced by an object naming "first".
TEST(NormalizeSnapshot, KeepsFirstFixedBoardUnarchivedAndMovesEveryTodoOntoIt) {
  AppSnapshot s = minimal_snapshot();
  CategoryRecord first = board("first");
  first.is_archived = true;
  first.archived_at = "2026-01-01T00:00:00";
  first.archived_from_index = 3;
  first.sort_order = 5;
  s.categories = {board("note", 0), first, board("second"), board("odd", 2)};
  s.todos = {todo("a", "second"), todo("b", "nowhere")};
  s.settings = nlohmann::json::array({1, 2});
  s.schema_version = 3;

  AppSnapshot out = normalized(s);
  ASSERT_EQ(out.categories.size(), 2u);
  EXPECT_EQ(out.categories[0].id, "note");
  const CategoryRecord& fixed = out.categories[1];
  EXPECT_EQ(fixed.id, "first");
  EXPECT_FALSE(fixed.is_archived);
  EXPECT_FALSE(fixed.archived_at || fixed.archived_from_index);
  EXPECT_EQ(fixed.sort_order, 0);
  for (const auto& t : out.todos) EXPECT_EQ(t.category_id, "first");
  EXPECT_EQ(out.settings, (nlohmann::json{{"activeCategoryId", "first"}}));
  EXPECT_EQ(out.schema_version, 8);
}

// A live remaining board ("note") is kept as active; an archived board, an unknown id, a number or
// null all fall back to the fixed board "board", and other settings keys stay.
TEST(NormalizeSnapshot, ActiveCategoryMustNameALiveRemainingBoard) {
  CategoryRecord archived = board("archived", 0);
  archived.is_archived = true;
  const std::pair<nlohmann::json, std::string> cases[] = {
      {"note", "note"}, {"archived", "board"}, {"gone", "board"}, {7, "board"}, {nullptr, "board"},
  };
  for (const auto& [active, expected] : cases) {
    AppSnapshot s = minimal_snapshot();
    s.categories = {board("board"), board("note", 0), archived};
    s.settings = {{"activeCategoryId", active}, {"themeId", "x"}};
    AppSnapshot out = normalized(s);
    EXPECT_EQ(out.settings["activeCategoryId"], expected) << active;
    EXPECT_EQ(out.settings["themeId"], "x");
  }
}

// Only unknown ids are dropped; the repeated "t1" in the to-do stays twice.
TEST(NormalizeSnapshot, DropsUnknownTagIdsEverywhere) {
  AppSnapshot s = minimal_snapshot();
  s.tags = {tag("t1", "一")};
  TodoRecord t = todo("a");
  t.tag_ids = {"t1", "ghost", "t1"};
  s.todos = {t};
  s.templates.resize(1);
  s.templates[0].tag_ids = {"ghost", "t1"};
  s.quick_add_presets.resize(1);
  s.quick_add_presets[0].tag_ids = {"ghost"};
  s.saved_filters.resize(1);
  s.saved_filters[0].tag_ids = {"t1", "ghost"};

  AppSnapshot out = normalized(s);
  EXPECT_EQ(out.todos[0].tag_ids, (std::vector<std::string>{"t1", "t1"}));
  EXPECT_EQ(out.templates[0].tag_ids, (std::vector<std::string>{"t1"}));
  EXPECT_TRUE(out.quick_add_presets[0].tag_ids.empty());
  EXPECT_EQ(out.saved_filters[0].tag_ids, (std::vector<std::string>{"t1"}));
}

TEST(NormalizeSnapshot, ReplacesTagColoursThatAreNotSixHexDigits) {
  // Only "#" followed by exactly six hex digits, in either case, is kept; a three-digit form, a
  // seventh character, a non-hex digit or an empty string become "#E8734A".
  const std::pair<std::string, std::string> cases[] = {
      {"#5B8C5A", "#5B8C5A"}, {"#5b8c5a", "#5b8c5a"}, {"#fff", "#E8734A"}, {"url(x.png)", "#E8734A"},
      {"red;background:url(x)", "#E8734A"}, {"#5B8C5AZ", "#E8734A"}, {"#5B8C5G", "#E8734A"}, {"", "#E8734A"},
  };
  AppSnapshot s = minimal_snapshot();
  for (const auto& [stored, _] : cases) {
    // The ids and names are numbered by position, so the tags never collide.
    TagRecord t = tag("t" + std::to_string(s.tags.size()), "标签" + std::to_string(s.tags.size()));
    t.color = stored;
    s.tags.push_back(t);
  }
  AppSnapshot out = normalized(s);
  ASSERT_EQ(out.tags.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(out.tags[i].color, cases[i].second) << cases[i].first;
}

// Templates clamp priority 9 to 3 and −2 to 0. A due offset of 365 is kept, while 400 is cleared
// rather than clamped. For presets, "09:00" is cleared on the first one, whose offset of 400 is
// also cleared. "9:00" is cleared even with an offset of 1. "21:30" survives with an offset of 0.
// "Daily" is cleared while "weekdays" is kept.
TEST(NormalizeSnapshot, ClampsOrClearsTemplateAndPresetValues) {
  AppSnapshot s = minimal_snapshot();
  s.templates.resize(2);
  s.templates[0].priority = 9;
  s.templates[0].due_offset_days = 400;
  s.templates[1].priority = -2;
  s.templates[1].due_offset_days = 365;

  QuickAddPreset preset;
  preset.priority = 7;
  preset.due_offset_days = 400;
  preset.reminder_time = "09:00";
  preset.repeat_rule = "Daily";
  QuickAddPreset one_digit_hour;
  one_digit_hour.due_offset_days = 1;
  one_digit_hour.reminder_time = "9:00";
  one_digit_hour.repeat_rule = "weekdays";
  QuickAddPreset kept;
  kept.due_offset_days = 0;
  kept.reminder_time = "21:30";
  s.quick_add_presets = {preset, one_digit_hour, kept};

  AppSnapshot out = normalized(s);
  EXPECT_EQ(out.templates[0].priority, 3);
  EXPECT_EQ(out.templates[0].due_offset_days, std::nullopt);
  EXPECT_EQ(out.templates[1].priority, 0);
  EXPECT_EQ(out.templates[1].due_offset_days, 365);

  EXPECT_EQ(out.quick_add_presets[0].priority, 3);
  EXPECT_EQ(out.quick_add_presets[0].due_offset_days, std::nullopt);
  EXPECT_EQ(out.quick_add_presets[0].reminder_time, std::nullopt);
  EXPECT_EQ(out.quick_add_presets[0].repeat_rule, std::nullopt);
  EXPECT_EQ(out.quick_add_presets[1].reminder_time, std::nullopt);
  EXPECT_EQ(out.quick_add_presets[1].repeat_rule, "weekdays");
  EXPECT_EQ(out.quick_add_presets[2].reminder_time, "21:30");
}

// {3, 1, 3, 7, −1} becomes {1, 3}: it is sorted, the duplicate 3 is removed, and 7 and −1 are
// dropped. Unknown scope and reminder values become "today" and "all", and "Open" comes out as
// "open"; values already valid stay.
TEST(NormalizeSnapshot, SortsAndDeduplicatesFilterPrioritiesAndReplacesUnknownChoices) {
  AppSnapshot s = minimal_snapshot();
  SavedFilter f;
  f.priorities = {3, 1, 3, 7, -1};
  f.scope = "year";
  f.list_filter = "Open";
  f.reminder = "";
  SavedFilter fine;
  fine.scope = "month";
  fine.list_filter = "undated";
  fine.reminder = "without";
  s.saved_filters = {f, fine};

  AppSnapshot out = normalized(s);
  EXPECT_EQ(out.saved_filters[0].priorities, (std::vector<std::int64_t>{1, 3}));
  EXPECT_EQ(out.saved_filters[0].scope, "today");
  EXPECT_EQ(out.saved_filters[0].list_filter, "open");
  EXPECT_EQ(out.saved_filters[0].reminder, "all");
  EXPECT_EQ(out.saved_filters[1].scope, "month");
  EXPECT_EQ(out.saved_filters[1].list_filter, "undated");
  EXPECT_EQ(out.saved_filters[1].reminder, "without");
}

// The reminder on a missing to-do is dropped, but the one on a trashed to-do stays. The first kept
// reminder has its surrounding whitespace trimmed and its label cut to 60 characters. Its offset 0
// and interval 10081 (one over the 10080 minutes in a week) are cleared, its remaining count of 40
// is cut to 12, and unknown kind and status become "custom" and "scheduled". With status
// "scheduled", its fired and dismissed times are gone. The fired reminder keeps its time, offset
// and interval, and its remaining count of −3 becomes 0.
TEST(NormalizeSnapshot, RepairsAdvancedReminders) {
  AppSnapshot s = minimal_snapshot();
  TodoRecord trashed = todo("trashed");
  trashed.deleted_at = "2026-01-01T00:00:00";
  s.todos = {todo("live"), trashed};

  AdvancedReminder long_label = reminder("r1", "live");
  long_label.label = "\u3000 " + std::string(10, 'x') + std::string(60, 'y') + "\t";  // 70 characters inside
  long_label.offset_minutes = 0;
  long_label.repeat_interval_minutes = 10'081;
  long_label.repeat_remaining = 40;
  long_label.kind = "later";
  long_label.status = "snoozed";
  long_label.fired_at = "a";
  long_label.dismissed_at = "b";
  AdvancedReminder fired = reminder("r2", "trashed");
  fired.status = "fired";
  fired.fired_at = "2026-01-01T00:00:00";
  fired.offset_minutes = 525'600;
  fired.repeat_interval_minutes = 5;
  fired.repeat_remaining = -3;
  s.advanced_reminders = {reminder("orphan", "missing"), long_label, fired};

  AppSnapshot out = normalized(s);
  ASSERT_EQ(out.advanced_reminders.size(), 2u);
  const AdvancedReminder& a = out.advanced_reminders[0];
  EXPECT_EQ(a.label, std::string(10, 'x') + std::string(50, 'y'));
  EXPECT_EQ(a.offset_minutes, std::nullopt);
  EXPECT_EQ(a.repeat_interval_minutes, std::nullopt);
  EXPECT_EQ(a.repeat_remaining, 12);
  EXPECT_EQ(a.kind, "custom");
  EXPECT_EQ(a.status, "scheduled");
  EXPECT_FALSE(a.fired_at || a.dismissed_at);
  const AdvancedReminder& b = out.advanced_reminders[1];
  EXPECT_EQ(b.fired_at, "2026-01-01T00:00:00");
  EXPECT_EQ(b.offset_minutes, 525'600);
  EXPECT_EQ(b.repeat_interval_minutes, 5);
  EXPECT_EQ(b.repeat_remaining, 0);
}

// Each character here is three bytes in UTF-8, so 70 of them are 210 bytes; the cut keeps 60
// characters (180 bytes), not 60 bytes, so no character is split.
TEST(NormalizeSnapshot, CutsLabelsByScalarValuesNotBytes) {
  AppSnapshot s = minimal_snapshot();
  s.todos = {todo("a")};
  AdvancedReminder r = reminder("r", "a");
  for (int i = 0; i < 70; ++i) r.label += "提";
  s.advanced_reminders = {r};
  std::string expected;
  for (int i = 0; i < 60; ++i) expected += "提";
  EXPECT_EQ(normalized(s).advanced_reminders[0].label, expected);
}

}  // namespace
}  // namespace pinlet::storage
