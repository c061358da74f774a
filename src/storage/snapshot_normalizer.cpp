/*
 * Repairs an imported snapshot in an order where each step depends on the ones before it. First
 * the settings are made an object, the first kind-1 board is reset to unarchived at sort order 0,
 * and every other board that is not a note board is dropped. Next the tag ids are collected, so
 * to-dos, templates, presets and filters keep only known tags. Then reminders whose to-do is gone
 * are removed, and the rest are brought into range. The active board in the settings is checked
 * last against the boards that remain. Out-of-range optionals are dropped, required numbers are
 * clamped, and unknown choice strings take the rule's fallback.
 */
#include "storage/snapshot_normalizer.hpp"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "storage/snapshot_rules.hpp"
#include "storage/unicode_text.hpp"

namespace pinlet::storage {
namespace {

using IdSet = std::unordered_set<std::string>;

void keep_known_tags(std::vector<std::string>& tag_ids, const IdSet& tags) {
  // Unknown ids are removed and the remaining ones keep their order.
  std::erase_if(tag_ids, [&](const std::string& id) { return !tags.contains(id); });
}

// Out-of-range optional values are dropped, not clamped.
void keep_in_range(std::optional<std::int64_t>& value, rules::Range range) {
  // For example, a due offset outside its range becomes no offset at all, not the nearest limit.
  if (value && !range.contains(*value)) value.reset();
}

template <std::size_t N>
void replace_unless_allowed(std::string& value, const rules::Choices<N>& choices) {
  // An unknown string takes the rule's fallback value.
  if (!choices.allows(value)) value = choices.fallback.value();
}

void normalize_template(TodoTemplate& item, const IdSet& tags) {
  keep_known_tags(item.tag_ids, tags);
  item.priority = rules::priority.clamp(item.priority);
  keep_in_range(item.due_offset_days, rules::due_offset_days);
}

void normalize_preset(QuickAddPreset& preset, const IdSet& tags) {
  keep_known_tags(preset.tag_ids, tags);
  preset.priority = rules::priority.clamp(preset.priority);
  keep_in_range(preset.due_offset_days, rules::due_offset_days);
  if (preset.reminder_time && !is_valid_time_of_day(*preset.reminder_time)) preset.reminder_time.reset();
  // The range check on the due offset runs first. An offset dropped there also drops the reminder
  // time, because a time is kept only together with an offset.
  if (!preset.due_offset_days) preset.reminder_time.reset();
  if (preset.repeat_rule && !rules::repeat_rules.allows(*preset.repeat_rule)) preset.repeat_rule.reset();
}

void normalize_filter(SavedFilter& filter, const IdSet& tags) {
  keep_known_tags(filter.tag_ids, tags);
  // Priorities outside the range are removed, then the rest are sorted and duplicates erased, e.g.
  // {3, 1, 3} becomes {1, 3}.
  std::erase_if(filter.priorities, [](std::int64_t value) { return !rules::priority.contains(value); });
  std::ranges::sort(filter.priorities);
  const auto repeated = std::ranges::unique(filter.priorities);
  filter.priorities.erase(repeated.begin(), repeated.end());
  replace_unless_allowed(filter.scope, rules::filter_scopes);
  replace_unless_allowed(filter.list_filter, rules::filter_list_filters);
  replace_unless_allowed(filter.reminder, rules::filter_reminders);
}

void normalize_reminder(AdvancedReminder& reminder) {
  // The label is trimmed before it is cut, so leading and trailing spaces do not count against the
  // scalar limit.
  reminder.label = first_scalars(trim_white_space(reminder.label), rules::max_reminder_label_length);
  keep_in_range(reminder.offset_minutes, rules::offset_minutes);
  keep_in_range(reminder.repeat_interval_minutes, rules::repeat_interval_minutes);
  reminder.repeat_remaining = rules::repeat_remaining.clamp(reminder.repeat_remaining);
  replace_unless_allowed(reminder.kind, rules::reminder_kinds);
  replace_unless_allowed(reminder.status, rules::reminder_statuses);
  // This is tested after the status fallback. A scheduled reminder cannot keep fired or dismissed
  // times.
  if (reminder.status == "scheduled") {
    reminder.fired_at.reset();
    reminder.dismissed_at.reset();
  }
}

// The active board must be a remaining board that is not archived.
void fix_active_category(nlohmann::json& settings, const std::vector<CategoryRecord>& categories,
                         const std::string& fixed_board_id) {
  const auto active = settings.find("activeCategoryId");
  // A missing key, a value that is not a string, or an id that is unknown or archived all fall
  // through to the fixed board.
  if (active != settings.end() && active->is_string()) {
    const auto& id = active->get_ref<const std::string&>();
    if (std::ranges::any_of(categories, [&](const CategoryRecord& c) { return c.id == id && !c.is_archived; })) return;
  }
  settings["activeCategoryId"] = fixed_board_id;
}

}  // namespace

StorageResult<AppSnapshot> normalize_snapshot(AppSnapshot snapshot) {
  // fix_active_category indexes the settings as an object, so any other kind of value is replaced
  // first.
  if (!snapshot.settings.is_object()) snapshot.settings = nlohmann::json::object();

  auto fixed = std::ranges::find_if(snapshot.categories, [](const CategoryRecord& c) { return c.kind == 1; });
  // When the snapshot has several kind-1 boards, the first one is kept.
  if (fixed == snapshot.categories.end()) return std::unexpected(StorageError::invalid_import("缺少固定待办分类"));
  fixed->is_archived = false;
  fixed->archived_at.reset();
  fixed->archived_from_index.reset();
  fixed->sort_order = 0;
  // The id is copied before the erase below, which can move elements and leave `fixed` pointing at
  // another board.
  const std::string fixed_board_id = fixed->id;

  // Only note boards and the fixed board survive. Any second kind-1 board is removed here.
  std::erase_if(snapshot.categories, [&](const CategoryRecord& c) { return c.kind != 0 && c.id != fixed_board_id; });

  IdSet tags;
  for (auto& tag : snapshot.tags) {
    tags.insert(tag.id);
    // A colour that fails is_tag_color takes the default-constructed TagRecord's colour.
    if (!is_tag_color(tag.color)) tag.color = TagRecord{}.color;
  }

  for (auto& todo : snapshot.todos) {
    // Every to-do is moved onto the fixed board.
    todo.category_id = fixed_board_id;
    keep_known_tags(todo.tag_ids, tags);
  }
  for (auto& item : snapshot.templates) normalize_template(item, tags);
  for (auto& preset : snapshot.quick_add_presets) normalize_preset(preset, tags);
  for (auto& filter : snapshot.saved_filters) normalize_filter(filter, tags);

  IdSet todos;
  for (const auto& todo : snapshot.todos) todos.insert(todo.id);
  // Reminders are matched against the to-dos that remain, before their own values are normalised.
  std::erase_if(snapshot.advanced_reminders, [&](const AdvancedReminder& r) { return !todos.contains(r.todo_id); });
  for (auto& reminder : snapshot.advanced_reminders) normalize_reminder(reminder);

  fix_active_category(snapshot.settings, snapshot.categories, fixed_board_id);
  // The version is set to the current one after every repair.
  snapshot.schema_version = rules::current_schema_version;
  return snapshot;
}

}  // namespace pinlet::storage
