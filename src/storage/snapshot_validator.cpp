#include "storage/snapshot_validator.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>

#include "storage/snapshot_rules.hpp"
#include "storage/unicode_text.hpp"

namespace pinlet::storage {
namespace {

std::unexpected<StorageError> refuse(std::string text) {
  return std::unexpected(StorageError::invalid_import(std::move(text)));
}

template <class Record>
bool ids_are_unique(const std::vector<Record>& records, bool blank_allowed) {
  // The set holds views into the records' own ids, so `records` must outlive it. With
  // blank_allowed, two identical blank ids still count as a repeat.
  std::unordered_set<std::string_view> seen;
  return std::ranges::all_of(
      records, [&](const Record& r) { return (blank_allowed || !is_blank(r.id)) && seen.insert(r.id).second; });
}

// The name of the first collection, in the order the id rule checks them, in which two records
// share an id (or one has a blank id, unless allowed).
std::optional<std::string_view> collection_with_bad_ids(const AppSnapshot& s, bool blank_allowed) {
  // All eight scans run before the loop, and the first failing entry is the one reported.
  // Reordering this array therefore changes which collection name the error carries.
  const std::pair<bool, std::string_view> collections[] = {
      {ids_are_unique(s.categories, blank_allowed), "分类"},
      {ids_are_unique(s.quick_add_presets, blank_allowed), "快速添加预设"},
      {ids_are_unique(s.saved_filters, blank_allowed), "筛选方案"},
      {ids_are_unique(s.advanced_reminders, blank_allowed), "高级提醒"},
      {ids_are_unique(s.todos, blank_allowed), "待办"},
      {ids_are_unique(s.notes, blank_allowed), "便签"},
      {ids_are_unique(s.tags, blank_allowed), "标签"},
      {ids_are_unique(s.templates, blank_allowed), "待办模板"},
  };
  for (const auto& [unique, name] : collections) {
    if (!unique) return name;
  }
  return std::nullopt;
}

template <class Record>
std::unordered_set<std::string_view> ids_of(const std::vector<Record>& records) {
  // Repeated ids collapse into one entry. The views point into `records`, which must outlive the
  // returned set.
  std::unordered_set<std::string_view> ids;
  for (const auto& record : records) ids.insert(record.id);
  return ids;
}

bool is_valid_name(std::string_view name) { return !is_blank(name) && scalar_count(name) <= rules::max_name_length; }

bool tag_names_are_sound(const std::vector<TagRecord>& tags) {
  // Names are compared by their full lower-case forms, so "Work" and "work" collide. The set owns
  // std::string copies because full_lower_case returns fresh strings.
  std::unordered_set<std::string> lowered;
  return std::ranges::all_of(
      tags, [&](const TagRecord& t) { return !is_blank(t.name) && lowered.insert(full_lower_case(t.name)).second; });
}

bool is_valid_template(const TodoTemplate& t) {
  // Lengths are measured with scalar_count, not by byte size. The notes may be blank, but the
  // title may not.
  return is_valid_name(t.name) && !is_blank(t.title) && scalar_count(t.title) <= rules::max_template_title_length &&
         scalar_count(t.notes) <= rules::max_template_notes_length;
}

bool is_valid_preset(const QuickAddPreset& p) {
  // A preset without a reminder time passes; a present time must be a valid time of day.
  return is_valid_name(p.name) && (!p.reminder_time || is_valid_time_of_day(*p.reminder_time));
}

bool is_valid_filter(const SavedFilter& f) {
  // An empty priorities list passes. Each listed priority must fall inside rules::priority.
  return is_valid_name(f.name) && rules::filter_scopes.allows(f.scope) &&
         rules::filter_list_filters.allows(f.list_filter) &&
         rules::filter_reminders.allows(f.reminder) &&
         std::ranges::all_of(f.priorities, [](std::int64_t p) { return rules::priority.contains(p); });
}

bool is_valid_reminder(const AdvancedReminder& r, const std::unordered_set<std::string_view>& todos) {
  return todos.contains(r.todo_id) && is_valid_date_time(r.remind_at) &&
         rules::reminder_kinds.allows(r.kind) && rules::reminder_statuses.allows(r.status) &&
         scalar_count(r.label) <= rules::max_reminder_label_length &&
         r.repeat_remaining <= rules::repeat_remaining.max &&
         (!r.repeat_interval_minutes || rules::repeat_interval_minutes.contains(*r.repeat_interval_minutes));
}

}  // namespace

StorageResult<void> validate_ids(const AppSnapshot& s) {
  if (auto bad = collection_with_bad_ids(s, false)) return refuse(std::string(*bad) + "包含空或重复 ID");
  return {};
}

StorageResult<void> refuse_repeated_ids(const AppSnapshot& s) {
  // Blank ids are allowed here, so only a real repeat is refused.
  if (auto repeated = collection_with_bad_ids(s, true)) {
    return std::unexpected(StorageError::json(std::string(*repeated) + "包含重复 ID"));
  }
  return {};
}

StorageResult<void> validate_snapshot(const AppSnapshot& s) {
  if (auto ids = validate_ids(s); !ids) return ids;
  if (!tag_names_are_sound(s.tags)) return refuse("标签名称为空或重复");

  const auto categories = ids_of(s.categories);
  if (!std::ranges::all_of(s.todos, [&](const TodoRecord& t) { return categories.contains(t.category_id); })) {
    return refuse("待办引用了不存在的分类");
  }
  if (!std::ranges::all_of(s.templates, is_valid_template)) return refuse("待办模板名称或内容无效");
  if (!std::ranges::all_of(s.quick_add_presets, is_valid_preset)) return refuse("快速添加预设内容无效");
  // Each preset's contents are checked before their count, so a bad preset is reported even when
  // there are also too many presets.
  if (s.quick_add_presets.size() > rules::max_quick_add_presets) {
    return refuse("快速添加预设不能超过 " + std::to_string(rules::max_quick_add_presets) + " 个");
  }
  if (!std::ranges::all_of(s.saved_filters, is_valid_filter)) return refuse("筛选方案内容无效");
  if (s.saved_filters.size() > rules::max_saved_filters) {
    return refuse("筛选方案不能超过 " + std::to_string(rules::max_saved_filters) + " 个");
  }

  const auto todos = ids_of(s.todos);
  if (!std::ranges::all_of(s.advanced_reminders, [&](const AdvancedReminder& r) { return is_valid_reminder(r, todos); })) {
    return refuse("高级提醒内容无效");
  }
  const std::size_t reminder_limit = rules::max_reminders_per_todo * std::max<std::size_t>(s.todos.size(), 1);
  if (s.advanced_reminders.size() > reminder_limit) return refuse("高级提醒数量异常");
  return {};
}

}  // namespace pinlet::storage
