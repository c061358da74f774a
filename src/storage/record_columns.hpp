#pragma once
// A stored record's table, derived from the record's description (record_schema.hpp): the SQL
// that creates and widens the table, its column list, and each field's conversion to and from
// its column. Internal to storage.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "storage/errors.hpp"
#include "storage/record_schema.hpp"
#include "storage/sqlite.hpp"

namespace pinlet::storage::record_columns {

using record_schema::Added;
using record_schema::is_optional;
using record_schema::is_vector;
using record_schema::Schema;

template <class T>
concept StoredRecord = record_schema::Record<T> && requires { Schema<T>::table; };

// A list of record types, walked by `for_each([]<class R>() { ... })`.
template <class... Records>
struct RecordList {
  template <class Visit>
  static void for_each(Visit&& visit) {
    (visit.template operator()<Records>(), ...);
  }
};

// The records stored in a table of their own, in the order a save writes them.
using StoredRecords = RecordList<CategoryRecord, TagRecord, TodoRecord, NoteRecord, TodoTemplate, QuickAddPreset,
                                 SavedFilter, AdvancedReminder>;

template <StoredRecord R>
std::string table_name() {
  return std::string(Schema<R>::table);
}

// The type of the value a field description stands for.
template <class Field>
using ValueOf = typename std::remove_cvref_t<Field>::value_type;

// Calls `visit` with each field that has a column, in column order.
template <StoredRecord R, class Visit>
void visit_columns(Visit&& visit) {
  record_schema::visit_fields<R>([&](const auto& each) {
    if (!each.column.name.empty()) visit(each);
    return true;
  });
}

// The key is what the save matches stored rows by, and the first column it selects.
template <StoredRecord R>
constexpr bool key_comes_first = std::get<0>(Schema<R>::fields).column.is_key;

// The SQL type of the column that holds a value of type T: lists are held as JSON text.
template <class T>
constexpr std::string_view sql_type() {
  if constexpr (is_optional<T>) {
    return sql_type<typename T::value_type>();
  } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::int64_t>) {
    return "INTEGER";
  } else if constexpr (std::is_same_v<T, double>) {
    return "REAL";
  } else {
    static_assert(std::is_same_v<T, std::string> || is_vector<T>, "a field type without a column type");
    return "TEXT";
  }
}

// A value that may be missing is a column that may be NULL; so may the key, as SQLite lets it.
template <class Field>
constexpr bool is_not_null(const Field& each) {
  return !each.column.is_key && !is_optional<ValueOf<Field>>;
}

// "name TYPE [PRIMARY KEY | NOT NULL] [constraint]", as CREATE TABLE and ALTER TABLE take it.
template <class Field>
std::string column_definition(const Field& each) {
  std::string definition = std::string(each.column.name) + " " + std::string(sql_type<ValueOf<Field>>());
  if (each.column.is_key) definition += " PRIMARY KEY";
  if (is_not_null(each)) definition += " NOT NULL";
  if (!each.column.constraint.empty()) definition += " " + std::string(each.column.constraint);
  return definition;
}

// The table with every column but those that only the migrations add.
template <StoredRecord R>
std::string create_table_sql() {
  static_assert(key_comes_first<R>);
  std::string columns;
  visit_columns<R>([&](const auto& each) {
    if (each.column.added == Added::by_migration) return;
    columns += (columns.empty() ? "" : ", ") + column_definition(each);
  });
  return "CREATE TABLE IF NOT EXISTS " + table_name<R>() + " (" + columns + ")";
}

// A column that an older file may lack, and the statement that adds it.
struct AddedColumn {
  std::string_view name;
  Added added;
  std::string add_statement;
};

// In column order, which is the order they must be added in.
template <StoredRecord R>
std::vector<AddedColumn> added_columns() {
  std::vector<AddedColumn> columns;
  visit_columns<R>([&](const auto& each) {
    if (each.column.added == Added::with_table) return;
    std::string statement = "ALTER TABLE " + table_name<R>() + " ADD COLUMN " + column_definition(each);
    if (!each.column.added_default.empty()) statement += " DEFAULT " + std::string(each.column.added_default);
    columns.push_back({each.column.name, each.column.added, std::move(statement)});
  });
  return columns;
}

template <StoredRecord R>
const std::vector<std::string_view>& column_names() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> all;
    visit_columns<R>([&](const auto& each) { all.push_back(each.column.name); });
    return all;
  }();
  return names;
}

// "id,title,...": the columns a load selects and a save binds, in column order.
template <StoredRecord R>
const std::string& column_list() {
  static const std::string list = [] {
    std::string joined;
    for (std::string_view name : column_names<R>()) joined += (joined.empty() ? "" : ",") + std::string(name);
    return joined;
  }();
  return list;
}

// A list column holds compact JSON text. Reading is lenient: a text that is not such a list
// reads as an empty list, so that one damaged value does not keep the rest from loading.
void read_list(std::string_view text, std::vector<TodoStep>& steps);
void read_list(std::string_view text, std::vector<std::string>& ids);
void read_list(std::string_view text, std::vector<std::int64_t>& numbers);
StorageResult<std::string> list_text(const std::vector<TodoStep>& steps);
StorageResult<std::string> list_text(const std::vector<std::string>& ids);
StorageResult<std::string> list_text(const std::vector<std::int64_t>& numbers);

// Compact JSON text for a column; text that is not UTF-8 fails the save rather than changing.
StorageResult<std::string> compact_json(const nlohmann::json& value);

template <class T>
T read_column(sqlite::RowReader& row) {
  if constexpr (std::is_same_v<T, std::string>) {
    return row.text();
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    return row.optional_text();
  } else if constexpr (std::is_same_v<T, bool>) {
    return row.boolean();
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return row.integer();
  } else if constexpr (std::is_same_v<T, std::optional<std::int64_t>>) {
    return row.optional_integer();
  } else if constexpr (std::is_same_v<T, double>) {
    return row.real();
  } else if constexpr (std::is_same_v<T, std::optional<double>>) {
    return row.optional_real();
  } else {
    T list;
    read_list(row.text(), list);
    return list;
  }
}

// The record in the current row of a SELECT of column_list<R>(); a field without a column
// keeps its plain default.
template <StoredRecord R>
R read_record(sqlite::RowReader& row) {
  R record;
  visit_columns<R>([&](const auto& each) { record.*each.member = read_column<ValueOf<decltype(each)>>(row); });
  return record;
}

// Hands each column's value for `record` to `use(index, value)`, in column order from 0, while
// `use` returns true; the value is the field itself, or a list's JSON text.
template <StoredRecord R, class Use>
StorageResult<bool> visit_column_values(const R& record, Use&& use) {
  StorageResult<bool> all = true;
  int index = 0;
  record_schema::visit_fields<R>([&](const auto& each) {
    if (each.column.name.empty()) return true;
    const auto& value = record.*each.member;
    if constexpr (is_vector<ValueOf<decltype(each)>>) {
      auto text = list_text(value);
      if (!text) {
        all = std::unexpected(text.error());
        return false;
      }
      *all = use(index++, std::string_view(*text));
    } else {
      *all = use(index++, value);
    }
    return *all;
  });
  return all;
}

}  // namespace pinlet::storage::record_columns
