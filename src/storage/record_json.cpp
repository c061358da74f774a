#include "storage/record_json.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "storage/record_schema.hpp"

namespace pinlet::storage {

namespace {

using namespace record_schema;
using Json = nlohmann::json;
using Read = std::expected<void, std::string>;

constexpr std::size_t max_nesting_depth = 128;

// ---- text ----

// Length of the well-formed UTF-8 sequence at the start of `text`, or 0 when it is not one
// (overlong forms, surrogates and code points above U+10FFFF are not).
std::size_t utf8_sequence_length(std::string_view text) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  // Continuation bytes and the overlong leads C0, C1 start nothing; F5 and above are out of range.
  std::size_t length = lead < 0xc2 ? 0 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : lead < 0xf5 ? 4 : 0;
  if (length == 0 || text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return 0;
  }
  unsigned char second = byte(1);
  bool out_of_range = (lead == 0xe0 && second < 0xa0) || (lead == 0xed && second >= 0xa0) ||
                      (lead == 0xf0 && second < 0x90) || (lead == 0xf4 && second >= 0x90);
  return out_of_range ? 0 : length;
}

// Shortest text that reads back to the same value, always with a fraction or an exponent;
// a number that is not finite has no JSON form and is written as null.
std::string format_number(double value) {
  if (!std::isfinite(value)) return "null";
  char text[32];
  auto end = std::to_chars(text, text + sizeof text, value).ptr;
  std::string written(text, end);
  if (written.find_first_of(".e") == std::string::npos) written.append(".0");
  return written;
}

// ---- reading ----

// The kinds of value a field takes, as a refusal names them to the user.
constexpr std::string_view text_kind = "文本";
constexpr std::string_view boolean_kind = "布尔值";
constexpr std::string_view integer_kind = "整数";
constexpr std::string_view number_kind = "数字";
constexpr std::string_view list_kind = "列表";
constexpr std::string_view record_kind = "对象";

// A value found where another kind belongs: its kind, and a plain value itself.
std::string describe_found(const Json& value) {
  auto with_value = [](std::string_view kind, const std::string& shown) { return std::string(kind) + " " + shown; };
  switch (value.type()) {
    case Json::value_t::boolean: return with_value(boolean_kind, value.get<bool>() ? "true" : "false");
    case Json::value_t::number_integer: return with_value(integer_kind, std::to_string(value.get<std::int64_t>()));
    case Json::value_t::number_unsigned: return with_value(integer_kind, std::to_string(value.get<std::uint64_t>()));
    case Json::value_t::number_float: return with_value(number_kind, format_number(value.get<double>()));
    case Json::value_t::string:
      return with_value(text_kind, value.dump(-1, ' ', false, Json::error_handler_t::replace));
    case Json::value_t::array: return std::string(list_kind);
    case Json::value_t::object: return std::string(record_kind);
    case Json::value_t::binary: return "字节数组";
    default: return "空值";
  }
}

std::unexpected<std::string> invalid_type(const Json& value, std::string_view expected) {
  return std::unexpected("有一项应为" + std::string(expected) + "，却是" + describe_found(value));
}

template <Record R>
Read read_record(const Json& value, R& out);

template <class T>
Read read_value(const Json& value, T& out) {
  if constexpr (std::is_same_v<T, std::string>) {
    if (!value.is_string()) return invalid_type(value, text_kind);
    out = value.get_ref<const std::string&>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!value.is_boolean()) return invalid_type(value, boolean_kind);
    out = value.get<bool>();
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    if (value.is_number_unsigned()) {
      auto whole = value.get<std::uint64_t>();
      if (whole > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::unexpected("整数 " + std::to_string(whole) + " 超出范围");
      }
      out = static_cast<std::int64_t>(whole);
    } else if (value.is_number_integer()) {
      out = value.get<std::int64_t>();
    } else {
      return invalid_type(value, integer_kind);
    }
  } else if constexpr (std::is_same_v<T, double>) {
    if (!value.is_number()) return invalid_type(value, number_kind);
    out = value.get<double>();
  } else if constexpr (std::is_same_v<T, Json>) {
    out = value;
  } else if constexpr (is_optional<T>) {
    if (value.is_null()) {
      out.reset();
    } else {
      typename T::value_type present{};
      if (Read read = read_value(value, present); !read) return read;
      out = std::move(present);
    }
  } else if constexpr (is_vector<T>) {
    if (!value.is_array()) return invalid_type(value, list_kind);
    out.clear();
    out.reserve(value.size());
    for (const Json& element : value) {
      if (Read read = read_value(element, out.emplace_back()); !read) return read;
    }
  } else {
    return read_record(value, out);
  }
  return {};
}

// Keys arrive in byte order (objects are sorted maps), so among several faults the one under
// the key that sorts first is reported.
template <Record R>
Read read_object(const Json& object, R& out, FieldSet<R>& found) {
  for (const auto& [key, value] : object.items()) {
    Read read;
    std::size_t index = 0;
    visit_fields<R>([&](const auto& each) {
      if (each.key != key) return ++index, true;
      found.set(index);
      read = read_value(value, out.*each.member);
      return false;
    });
    if (!read) return read;
  }
  return {};
}

// Positional form: elements in key order, missing trailing ones keep their defaults.
template <Record R>
Read read_array(const Json& array, R& out, FieldSet<R>& found) {
  Read read;
  std::size_t index = 0;
  visit_fields<R>([&](const auto& each) {
    if (index >= array.size()) return false;
    found.set(index);
    read = read_value(array[index++], out.*each.member);
    return read.has_value();
  });
  if (!read) return read;
  if (array.size() > field_count<R>) {
    return std::unexpected("有一条列表形式的记录有 " + std::to_string(array.size()) + " 项，多于它的字段");
  }
  return {};
}

template <Record R>
Read read_record(const Json& value, R& out) {
  if (!value.is_object() && !value.is_array()) return invalid_type(value, record_kind);
  out = R{};
  FieldSet<R> found;
  Read read = value.is_object() ? read_object(value, out, found) : read_array(value, out, found);
  if (read) complete_fresh_defaults(out, found);
  return read;
}

// ---- writing ----

// Writes JSON text as it goes, compact or indented, keys in the order they are given.
class JsonWriter {
 public:
  explicit JsonWriter(int indent) : indent_(indent) {}

  void null() { raw("null"); }
  void boolean(bool value) { raw(value ? "true" : "false"); }
  void integer(std::int64_t value) { raw(std::to_string(value)); }
  void integer(std::uint64_t value) { raw(std::to_string(value)); }
  void number(double value) { raw(format_number(value)); }
  void text(std::string_view value) {
    before_value();
    append_quoted(value);
  }

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  void key(std::string_view key) {
    before_value();
    append_quoted(key);
    out_.append(indent_ >= 0 ? ": " : ":");
    after_key_ = true;
  }

  std::string take() && { return std::move(out_); }

 private:
  void raw(std::string_view token) {
    before_value();
    out_.append(token);
  }

  void open(char bracket) {
    before_value();
    out_.push_back(bracket);
    has_members_.push_back(false);
  }

  void close(char bracket) {
    bool had_members = has_members_.back();
    has_members_.pop_back();
    if (had_members) new_line();
    out_.push_back(bracket);
  }

  // A value directly after its key continues the line; any other one is the next member.
  void before_value() {
    if (std::exchange(after_key_, false) || has_members_.empty()) return;
    if (has_members_.back()) out_.push_back(',');
    has_members_.back() = true;
    new_line();
  }

  void new_line() {
    if (indent_ < 0) return;
    out_.push_back('\n');
    out_.append(has_members_.size() * static_cast<std::size_t>(indent_), ' ');
  }

  // Standard escapes; other characters as UTF-8. Texts that did not come through the parser
  // (database columns, file names) may hold bytes that are not UTF-8: each becomes U+FFFD
  // rather than failing the whole document.
  void append_quoted(std::string_view value) {
    out_.push_back('"');
    while (!value.empty()) {
      auto byte = static_cast<unsigned char>(value[0]);
      std::size_t length = 1;
      if (byte >= 0x80) {
        length = utf8_sequence_length(value);
        if (length == 0) {
          out_.append("\xEF\xBF\xBD");
          length = 1;
        } else {
          out_.append(value.substr(0, length));
        }
      } else if (byte == '"' || byte == '\\') {
        out_.push_back('\\');
        out_.push_back(static_cast<char>(byte));
      } else if (byte < 0x20) {
        append_control(byte);
      } else {
        out_.push_back(static_cast<char>(byte));
      }
      value.remove_prefix(length);
    }
    out_.push_back('"');
  }

  void append_control(unsigned char byte) {
    switch (byte) {
      case '\b': out_.append("\\b"); break;
      case '\f': out_.append("\\f"); break;
      case '\n': out_.append("\\n"); break;
      case '\r': out_.append("\\r"); break;
      case '\t': out_.append("\\t"); break;
      default: {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
        out_.append(escaped);
      }
    }
  }

  int indent_;
  std::string out_;
  std::vector<bool> has_members_;  // one entry per open object or array
  bool after_key_ = false;
};

// Free-form values keep the byte order of their keys, as the sorted map holds them.
void write_json(JsonWriter& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object:
      out.begin_object();
      for (const auto& [key, member] : value.items()) {
        out.key(key);
        write_json(out, member);
      }
      out.end_object();
      break;
    case Json::value_t::array:
      out.begin_array();
      for (const Json& element : value) write_json(out, element);
      out.end_array();
      break;
    case Json::value_t::string: out.text(value.get_ref<const std::string&>()); break;
    case Json::value_t::boolean: out.boolean(value.get<bool>()); break;
    case Json::value_t::number_integer: out.integer(value.get<std::int64_t>()); break;
    case Json::value_t::number_unsigned: out.integer(value.get<std::uint64_t>()); break;
    case Json::value_t::number_float: out.number(value.get<double>()); break;
    default: out.null();  // null; binary values never come from JSON text
  }
}

template <class T>
void write_value(JsonWriter& out, const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    out.text(value);
  } else if constexpr (std::is_same_v<T, bool>) {
    out.boolean(value);
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    out.integer(value);
  } else if constexpr (std::is_same_v<T, double>) {
    out.number(value);
  } else if constexpr (std::is_same_v<T, Json>) {
    write_json(out, value);
  } else if constexpr (is_optional<T>) {
    value ? write_value(out, *value) : out.null();
  } else if constexpr (is_vector<T>) {
    out.begin_array();
    for (const auto& element : value) write_value(out, element);
    out.end_array();
  } else {
    out.begin_object();
    visit_fields<T>([&](const auto& each) {
      out.key(each.key);
      write_value(out, value.*each.member);
      return true;
    });
    out.end_object();
  }
}

template <class T>
std::string to_json_text(const T& value, int indent) {
  JsonWriter out(indent);
  write_value(out, value);
  return std::move(out).take();
}

// ---- parsing ----

// Escapes bytes that are not UTF-8, so that a message quoting raw input is itself valid text.
std::string escape_invalid_utf8(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    std::size_t length = utf8_sequence_length(text);
    if (length == 0) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(text[0]));
      out.append(escaped);
      length = 1;
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out;
}

// "[json.exception.parse_error.101] parse error at ..." -> "不是有效的 JSON（parse error at ...）"
std::string describe_parse_error(std::string_view message) {
  if (message.starts_with('[')) {
    if (auto end = message.find("] "); end != std::string_view::npos) message.remove_prefix(end + 2);
  }
  return "不是有效的 JSON（" + escape_invalid_utf8(message) + "）";
}

// Builds the parsed value while watching what the plain parser cannot: nesting depth and,
// when asked, keys repeated within one object (otherwise the last occurrence wins).
class ValueBuilder {
 public:
  explicit ValueBuilder(bool refuse_duplicate_keys) : refuse_duplicate_keys_(refuse_duplicate_keys) {}

  bool null() { return place(nullptr); }
  bool boolean(bool value) { return place(value); }
  bool number_integer(Json::number_integer_t value) { return place(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return place(value); }
  bool number_float(Json::number_float_t value, const Json::string_t&) { return place(value); }
  bool string(Json::string_t& value) { return place(std::move(value)); }
  bool binary(Json::binary_t& value) { return place(Json::binary(std::move(value))); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(Json::string_t& key) {
    Json& object = *open_.back();
    if (refuse_duplicate_keys_ && object.contains(key)) return fail("有一条记录的字段“" + key + "”重复");
    member_ = &object[key];
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    return fail(describe_parse_error(error.what()));
  }

  std::expected<Json, std::string> result(bool parsed) && {
    if (!parsed) return std::unexpected(error_.empty() ? std::string("不是有效的 JSON") : std::move(error_));
    return std::move(root_);
  }

 private:
  // The open container stays the last element of its parent until it closes, so the pointers
  // kept in open_ stay valid while siblings are added deeper down.
  Json* insert(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    *member_ = std::move(value);
    return member_;
  }

  bool place(Json value) {
    insert(std::move(value));
    return true;
  }

  bool open(Json container) {
    if (open_.size() >= max_nesting_depth) {
      return fail("层级嵌套超过 " + std::to_string(max_nesting_depth) + " 层");
    }
    open_.push_back(insert(std::move(container)));
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  bool fail(std::string error) {
    error_ = std::move(error);
    return false;
  }

  bool refuse_duplicate_keys_;
  Json root_;
  std::vector<Json*> open_;
  Json* member_ = nullptr;
  std::string error_;
};

std::expected<Json, std::string> parse_checked(std::string_view text, bool refuse_duplicate_keys) {
  try {
    ValueBuilder builder(refuse_duplicate_keys);
    bool parsed = Json::sax_parse(text.data(), text.data() + text.size(), &builder);
    return std::move(builder).result(parsed);
  } catch (const std::exception&) {  // allocation failure; nothing may escape to the caller
    return std::unexpected(std::string("内存不足，无法读取 JSON"));
  }
}

}  // namespace

std::expected<AppSnapshot, std::string> deserialize_app_snapshot(const nlohmann::json& value) {
  AppSnapshot snapshot;
  if (Read read = read_record(value, snapshot); !read) return std::unexpected(std::move(read.error()));
  return snapshot;
}

std::expected<SnapshotChanges, std::string> deserialize_snapshot_changes(const nlohmann::json& value) {
  if (!value.is_object()) return std::unexpected("changes: expected an object");
  SnapshotChanges changes;
  auto changed = value.find("changed");
  if (changed == value.end()) return std::unexpected("changes: missing key changed");
  auto snapshot = deserialize_app_snapshot(*changed);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  changes.changed = std::move(*snapshot);
  auto removed = value.find("removed");
  if (removed == value.end()) return changes;
  if (!removed->is_object()) return std::unexpected("removed: expected an object");
  RemovedIds& r = changes.removed;
  const std::pair<std::string_view, std::vector<std::string>*> lists[] = {
      {"todos", &r.todos},         {"notes", &r.notes},
      {"categories", &r.categories}, {"tags", &r.tags},
      {"templates", &r.templates}, {"quickAddPresets", &r.quick_add_presets},
      {"savedFilters", &r.saved_filters}, {"advancedReminders", &r.advanced_reminders}};
  for (auto [key, ids] : lists) {
    auto list = removed->find(key);
    if (list == removed->end()) continue;
    if (Read read = read_value(*list, *ids); !read) {
      return std::unexpected("removed." + std::string(key) + ": " + std::move(read.error()));
    }
  }
  return changes;
}

std::string serialize_app_snapshot(const AppSnapshot& snapshot, int indent) { return to_json_text(snapshot, indent); }

std::string serialize_todo_records(const std::vector<TodoRecord>& todos) { return to_json_text(todos, -1); }

std::string steps_to_json(const std::vector<TodoStep>& steps) { return to_json_text(steps, -1); }

std::expected<std::vector<TodoStep>, std::string> parse_steps_json(std::string_view text) {
  auto value = parse_checked(text, true);
  if (!value) return std::unexpected(std::move(value.error()));
  std::vector<TodoStep> steps;
  if (Read read = read_value(*value, steps); !read) return std::unexpected(std::move(read.error()));
  return steps;
}

std::expected<nlohmann::json, std::string> parse_json_text(std::string_view text) { return parse_checked(text, false); }

}  // namespace pinlet::storage
