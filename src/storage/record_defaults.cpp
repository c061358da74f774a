/*
 * Builds fresh records for each stored kind. Each record gets a new id. Every kind except tags
 * also gets its creation time from a single clock reading, which is copied to updated_at where the
 * record has that field.
 */
#include "storage/first_run.hpp"
#include "storage/record_json.hpp"

namespace pinlet::storage {

namespace {

template <class Record>
Record with_new_id() {
  Record record;
  record.id = new_record_id();
  return record;
}

// One clock reading per record, so that its creation and change times are the same text.
template <class Record>
Record created_now() {
  Record record = with_new_id<Record>();
  record.created_at = now_rfc3339();
  // The requires check compiles this copy only for record types that have an updated_at member.
  if constexpr (requires { record.updated_at; }) record.updated_at = record.created_at;
  return record;
}

}  // namespace

TodoRecord default_todo_record() { return created_now<TodoRecord>(); }
CategoryRecord default_category_record() { return created_now<CategoryRecord>(); }
NoteRecord default_note_record() { return created_now<NoteRecord>(); }
TagRecord default_tag_record() { return with_new_id<TagRecord>(); }
TodoTemplate default_todo_template() { return created_now<TodoTemplate>(); }
QuickAddPreset default_quick_add_preset() { return created_now<QuickAddPreset>(); }
SavedFilter default_saved_filter() { return created_now<SavedFilter>(); }

AdvancedReminder default_advanced_reminder() {
  AdvancedReminder record = created_now<AdvancedReminder>();
  // A new reminder is due at its creation moment and holds the same text as created_at.
  record.remind_at = record.created_at;
  return record;
}

}  // namespace pinlet::storage
