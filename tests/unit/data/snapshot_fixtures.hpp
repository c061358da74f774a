#pragma once
// Small records for the import tests: only the fields a test cares about are set.

#include <string>

#include "storage/records.hpp"

namespace pinlet::storage::testing {

inline CategoryRecord board(std::string id, std::int64_t kind = 1) {
  CategoryRecord c;
  c.id = std::move(id);
  c.kind = kind;
  return c;
}

inline TodoRecord todo(std::string id, std::string category_id = "board") {
  TodoRecord t;
  t.id = std::move(id);
  t.title = "t";
  t.category_id = std::move(category_id);
  return t;
}

inline TagRecord tag(std::string id, std::string name) {
  TagRecord t;
  t.id = std::move(id);
  t.name = std::move(name);
  return t;
}

inline AdvancedReminder reminder(std::string id, std::string todo_id) {
  AdvancedReminder r;
  r.id = std::move(id);
  r.todo_id = std::move(todo_id);
  r.remind_at = "2026-03-01T09:00:00.000";
  return r;
}

// A record of any type with only its id set.
template <class Record>
Record with_id(std::string id) {
  Record record;
  record.id = std::move(id);
  return record;
}

// One fixed board, nothing else.
inline AppSnapshot minimal_snapshot() {
  AppSnapshot s;
  s.schema_version = 8;
  s.categories = {board("board")};
  s.settings = nlohmann::json::object();
  return s;
}

}  // namespace pinlet::storage::testing
