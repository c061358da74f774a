/*
 * Converts list fields between their C++ vectors and the compact JSON text kept in one column.
 * Each reading overload empties its target when the text is not a JSON array of the right element
 * kind. Writing goes through the record JSON writer for steps and through nlohmann's dump for the
 * rest.
 */
#include "storage/record_columns.hpp"

#include <limits>

#include "storage/record_json.hpp"

namespace pinlet::storage::record_columns {

void read_list(std::string_view text, std::vector<TodoStep>& steps) {
  // A parse error or a wrongly shaped step makes parse_steps_json fail, and value_or turns that
  // into an empty list.
  steps = parse_steps_json(text).value_or(std::vector<TodoStep>{});
}

void read_list(std::string_view text, std::vector<std::string>& ids) {
  auto value = parse_json_text(text);
  ids.clear();
  if (!value || !value->is_array()) return;
  for (const auto& element : *value) {
    if (!element.is_string()) {
      // A single wrong element empties the whole list rather than leaving part of it. For example,
      // ["a",1] reads as empty.
      ids.clear();
      return;
    }
    ids.push_back(element.get<std::string>());
  }
}

void read_list(std::string_view text, std::vector<std::int64_t>& numbers) {
  auto value = parse_json_text(text);
  numbers.clear();
  if (!value || !value->is_array()) return;
  for (const auto& element : *value) {
    // An unsigned integer fits only up to INT64_MAX. 9223372036854775808 is refused, so
    // get<std::int64_t> cannot wrap it.
    bool fits = element.is_number_integer() &&
                (!element.is_number_unsigned() ||
                 element.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    if (!fits) {
      numbers.clear();
      return;
    }
    numbers.push_back(element.get<std::int64_t>());
  }
}

StorageResult<std::string> list_text(const std::vector<TodoStep>& steps) { return steps_to_json(steps); }
StorageResult<std::string> list_text(const std::vector<std::string>& ids) { return compact_json(ids); }
StorageResult<std::string> list_text(const std::vector<std::int64_t>& numbers) { return compact_json(numbers); }

StorageResult<std::string> compact_json(const nlohmann::json& value) {
  try {
    // With its default handler, dump throws on strings that are not valid UTF-8, and the catch
    // turns that into a json StorageError.
    return value.dump();
  } catch (const nlohmann::json::exception& failure) {
    return std::unexpected(StorageError::json(failure.what()));
  }
}

}  // namespace pinlet::storage::record_columns
