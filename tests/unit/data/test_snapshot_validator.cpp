/*
 * Drives validate_snapshot from a snapshot that passes, breaking one rule per case and checking
 * the exact refusal text. refusal() turns the result into an empty string on success or the error
 * detail on failure, and requires every failure to be InvalidImport. sound_snapshot() builds the
 * passing baseline from the fixture helpers. The count tests scale one list up to its limit and
 * one past it.
 */
#include <functional>

#include <gtest/gtest.h>

#include "snapshot_fixtures.hpp"
#include "storage/snapshot_validator.hpp"

namespace pinlet::storage {
namespace {

using namespace testing;

// An empty string means the snapshot was accepted. A refusal of any other kind than InvalidImport
// also fails the test here, before its detail is returned.
std::string refusal(const AppSnapshot& s) {
  auto result = validate_snapshot(s);
  if (result) return "";
  EXPECT_EQ(result.error().kind, StorageError::Kind::InvalidImport);
  return result.error().detail;
}

// A snapshot that passes every rule, to break one rule at a time.
AppSnapshot sound_snapshot() {
  AppSnapshot s = minimal_snapshot();
  s.categories.push_back(board("note", 0));
  s.todos = {todo("a"), todo("b")};
  // These two names differ only by a trailing space and still pass as distinct. The cases below
  // show that a difference of case alone does make a duplicate.
  s.tags = {tag("t1", "Work"), tag("t2", "Work ")};
  s.notes.resize(1);
  s.notes[0].id = "n";
  s.templates.resize(1);
  s.templates[0].id = "tpl";
  // Exactly 30 characters, the most a template name may have; 31 is refused below.
  s.templates[0].name = std::string(30, 'n');
  s.templates[0].title = "标题";
  for (int i = 0; i < 2'000; ++i) s.templates[0].notes += "备";  // characters are counted, not bytes
  s.quick_add_presets.resize(1);
  s.quick_add_presets[0].id = "p";
  s.quick_add_presets[0].name = "早";
  // A two-digit hour is required here, so "8:00" is refused below.
  s.quick_add_presets[0].reminder_time = "08:00";
  s.saved_filters.resize(1);
  s.saved_filters[0].id = "f";
  s.saved_filters[0].name = "f";
  // Priorities 0 and 3 are accepted; 4 is refused below.
  s.saved_filters[0].priorities = {0, 3};
  s.advanced_reminders = {reminder("r", "a")};
  return s;
}

TEST(ValidateSnapshot, SoundSnapshotPasses) { EXPECT_EQ(refusal(sound_snapshot()), ""); }

TEST(ValidateSnapshot, EachBrokenRuleGivesItsText) {
  using Break = std::function<void(AppSnapshot&)>;
  const std::pair<Break, std::string> cases[] = {
      {[](AppSnapshot& s) { s.categories[1].id = "board"; }, "分类包含空或重复 ID"},
      {[](AppSnapshot& s) { s.quick_add_presets[0].id = " "; }, "快速添加预设包含空或重复 ID"},
      {[](AppSnapshot& s) { s.saved_filters[0].id = "\u3000"; }, "筛选方案包含空或重复 ID"},
      {[](AppSnapshot& s) { s.advanced_reminders.push_back(s.advanced_reminders[0]); }, "高级提醒包含空或重复 ID"},
      {[](AppSnapshot& s) { s.todos[1].id = "a"; }, "待办包含空或重复 ID"},
      {[](AppSnapshot& s) { s.notes[0].id = ""; }, "便签包含空或重复 ID"},
      {[](AppSnapshot& s) { s.tags[1].id = "t1"; }, "标签包含空或重复 ID"},
      {[](AppSnapshot& s) { s.templates.push_back(s.templates[0]); }, "待办模板包含空或重复 ID"},
      {[](AppSnapshot& s) { s.tags[1].name = "work"; }, "标签名称为空或重复"},
      {[](AppSnapshot& s) { s.tags[1].name = "WORK"; }, "标签名称为空或重复"},
      {[](AppSnapshot& s) { s.tags = {tag("x", "ΣΑΣ"), tag("y", "σας")}; }, "标签名称为空或重复"},
      {[](AppSnapshot& s) { s.tags[0].name = " \u3000"; }, "标签名称为空或重复"},
      {[](AppSnapshot& s) { s.todos[0].category_id = "gone"; }, "待办引用了不存在的分类"},
      {[](AppSnapshot& s) { s.templates[0].name = std::string(31, 'n'); }, "待办模板名称或内容无效"},
      {[](AppSnapshot& s) { s.templates[0].title = "\t"; }, "待办模板名称或内容无效"},
      {[](AppSnapshot& s) { s.templates[0].title = std::string(121, 't'); }, "待办模板名称或内容无效"},
      {[](AppSnapshot& s) { s.templates[0].notes = std::string(2'001, 'n'); }, "待办模板名称或内容无效"},
      {[](AppSnapshot& s) { s.quick_add_presets[0].reminder_time = "8:00"; }, "快速添加预设内容无效"},
      {[](AppSnapshot& s) { s.quick_add_presets[0].name = ""; }, "快速添加预设内容无效"},
      {[](AppSnapshot& s) { s.saved_filters[0].scope = "year"; }, "筛选方案内容无效"},
      {[](AppSnapshot& s) { s.saved_filters[0].priorities = {4}; }, "筛选方案内容无效"},
      {[](AppSnapshot& s) { s.advanced_reminders[0].todo_id = "gone"; }, "高级提醒内容无效"},
      {[](AppSnapshot& s) { s.advanced_reminders[0].remind_at = "2026-03-01T09:00"; }, "高级提醒内容无效"},
      {[](AppSnapshot& s) { s.advanced_reminders[0].status = "snoozed"; }, "高级提醒内容无效"},
      {[](AppSnapshot& s) { s.advanced_reminders[0].label = std::string(61, 'l'); }, "高级提醒内容无效"},
      {[](AppSnapshot& s) { s.advanced_reminders[0].repeat_remaining = 13; }, "高级提醒内容无效"},
      {[](AppSnapshot& s) { s.advanced_reminders[0].repeat_interval_minutes = 4; }, "高级提醒内容无效"},
      // Earlier rules win: a repeated category id and a blank tag name report the ids.
      {[](AppSnapshot& s) { s.categories[1].id = "board"; s.tags[0].name = ""; }, "分类包含空或重复 ID"},
  };
  for (const auto& [breaks, text] : cases) {
    AppSnapshot s = sound_snapshot();
    breaks(s);
    EXPECT_EQ(refusal(s), text);
  }
}

// Ids are compared as stored text, so "a " does not clash with "a". Thirty CJK characters take 90
// bytes but count as 30 characters, so the name stays within its limit.
TEST(ValidateSnapshot, IdsCompareAsStoredTextAndNamesCountScalars) {
  AppSnapshot s = sound_snapshot();
  s.todos[1].id = "a ";
  s.templates[0].name.clear();
  for (int i = 0; i < 30; ++i) s.templates[0].name += "模";
  EXPECT_EQ(refusal(s), "");
}

TEST(ValidateSnapshot, CountLimits) {
  // The sound snapshot with its one record of `list` copied to n records of distinct ids.
  auto with_copies = [](auto list, std::size_t n) {
    AppSnapshot s = sound_snapshot();
    auto& records = s.*list;
    records.resize(n, records[0]);
    for (std::size_t i = 0; i < n; ++i) records[i].id = "id" + std::to_string(i);
    return s;
  };
  EXPECT_EQ(refusal(with_copies(&AppSnapshot::quick_add_presets, 12)), "");
  EXPECT_EQ(refusal(with_copies(&AppSnapshot::quick_add_presets, 13)), "快速添加预设不能超过 12 个");
  EXPECT_EQ(refusal(with_copies(&AppSnapshot::saved_filters, 20)), "");
  EXPECT_EQ(refusal(with_copies(&AppSnapshot::saved_filters, 21)), "筛选方案不能超过 20 个");

  auto with_reminders = [](std::size_t todos, std::size_t reminders) {
    AppSnapshot s = sound_snapshot();
    s.todos.clear();
    for (std::size_t i = 0; i < todos; ++i) s.todos.push_back(todo("t" + std::to_string(i)));
    s.advanced_reminders.clear();
    for (std::size_t i = 0; i < reminders; ++i) s.advanced_reminders.push_back(reminder("r" + std::to_string(i), "t0"));
    return s;
  };
  EXPECT_EQ(refusal(with_reminders(3, 60)), "");
  EXPECT_EQ(refusal(with_reminders(3, 61)), "高级提醒数量异常");
  EXPECT_EQ(refusal(with_reminders(1, 20)), "");
  EXPECT_EQ(refusal(with_reminders(1, 21)), "高级提醒数量异常");
}

}  // namespace
}  // namespace pinlet::storage
