/*
 * Names each record table and its columns as one comma-separated string per table. The same string
 * serves both loading and saving, so a column's position here fixes its place in both the select
 * and the binds.
 */
#pragma once
// The column lists of the record tables, in table order: the load selects them and the save
// binds them in this order.

#include <string_view>

namespace pinlet::storage {

struct Table {
  std::string_view name;
  // Adding or reordering a column here shifts every later position for both the reader and the
  // binder.
  std::string_view columns;  // comma-separated, id first
};

inline constexpr Table kCategoriesTable{
    "categories",
    "id,title,kind,sort_order,content,created_at,updated_at,is_floating,float_left,float_top,float_width,"
    "float_height,is_float_pinned,is_archived,archived_at,archived_from_index"};
inline constexpr Table kTagsTable{"tags", "id,name,color,sort_order"};
inline constexpr Table kTodosTable{
    "todos",
    "id,title,is_done,created_at,completed_at,due_date,remind_at,reminder_fired,notes,sort_order,priority,"
    "category_id,repeat_rule,repeat_series_id,repeat_parent_id,steps_json,deleted_at"};
inline constexpr Table kNotesTable{"legacy_notes", "id,title,content,created_at,updated_at,sort_order"};
inline constexpr Table kTemplatesTable{
    "todo_templates",
    "id,name,title,notes,priority,tag_ids_json,steps_json,due_offset_days,created_at,updated_at,sort_order"};
inline constexpr Table kPresetsTable{
    "quick_add_presets",
    "id,name,due_offset_days,reminder_time,priority,tag_ids_json,repeat_rule,created_at,updated_at,sort_order"};
inline constexpr Table kFiltersTable{
    "saved_filters",
    "id,name,scope,list_filter,tag_ids_json,priorities_json,reminder,created_at,updated_at,sort_order"};
inline constexpr Table kRemindersTable{
    "advanced_reminders",
    "id,todo_id,remind_at,kind,label,offset_minutes,repeat_interval_minutes,repeat_remaining,status,fired_at,"
    "dismissed_at,created_at,updated_at"};

}  // namespace pinlet::storage
