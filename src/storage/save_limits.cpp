#include "storage/save_limits.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "storage/record_schema.hpp"

namespace pinlet::storage {

namespace {

using namespace record_schema;
using Json = nlohmann::json;

// The snapshot's object holds the settings, so they have one level less.
constexpr std::size_t max_settings_depth = rules::max_snapshot_depth - 1;

// Levels of arrays and objects in `value`: 0 for a plain value. Parsed JSON is at most 128
// levels deep, so the recursion is bounded.
std::size_t nesting_depth(const Json& value) {
  if (!value.is_structured()) return 0;
  std::size_t deepest = 0;
  for (const Json& element : value) deepest = std::max(deepest, nesting_depth(element));
  return deepest + 1;
}

// Keeps `levels` levels of arrays and objects; a container below them becomes null.
void cut_below(Json& value, std::size_t levels) {
  if (!value.is_structured()) return;
  if (levels == 0) {
    value = nullptr;
    return;
  }
  for (Json& element : value) cut_below(element, levels - 1);
}

bool is_exact(std::int64_t value) { return value >= -rules::max_exact_integer && value <= rules::max_exact_integer; }

// Calls `visit(key, value, default)` for every number field of the record and of the records in
// its lists, and `visit(key, value)` for each element of a list of numbers. A record's default is
// made once per record type, and only when a field needs it.
template <class R, class Visit>
void for_each_number(R& record, Visit& visit) {
  using Plain = std::remove_const_t<R>;
  visit_fields<Plain>([&](const auto& field) {
    auto& value = record.*field.member;
    using V = std::remove_cvref_t<decltype(value)>;
    if constexpr (is_vector<V>) {
      for (auto& element : value) {
        if constexpr (Record<typename V::value_type>) for_each_number(element, visit);
        else if constexpr (std::is_same_v<typename V::value_type, std::int64_t>) visit(field.key, element);
      }
    } else if constexpr (std::is_same_v<V, std::int64_t> || std::is_same_v<V, std::optional<std::int64_t>> ||
                         std::is_same_v<V, double> || std::is_same_v<V, std::optional<double>>) {
      visit(field.key, value, [&] {
        static const Plain defaults = Schema<Plain>::make_default();
        return defaults.*field.member;
      });
    }
    return true;
  });
}

// The first value out of range, as the user reads it.
struct FirstFault {
  std::optional<std::string> text;

  void operator()(std::string_view key, std::int64_t value, auto&&...) {
    if (!text && !is_exact(value)) text = "数值 " + std::to_string(value) + " 超出可保存的范围（" + std::string(key) + "）";
  }
  void operator()(std::string_view key, double value, auto&&) {
    if (!text && !std::isfinite(value)) text = "数值不是有限数（" + std::string(key) + "）";
  }
  template <class T>
  void operator()(std::string_view key, const std::optional<T>& value, auto&& made) {
    if (value) (*this)(key, *value, made);
  }
};

struct Fit {
  void operator()(std::string_view, std::int64_t& value, auto&&...) {
    value = std::clamp(value, -rules::max_exact_integer, rules::max_exact_integer);
  }
  void operator()(std::string_view, double& value, auto&& made) {
    if (!std::isfinite(value)) value = made();
  }
  void operator()(std::string_view key, std::optional<std::int64_t>& value, auto&& made) {
    if (value) (*this)(key, *value, made);
  }
  void operator()(std::string_view, std::optional<double>& value, auto&&) {
    if (value && !std::isfinite(*value)) value.reset();
  }
};

}  // namespace

std::optional<std::string> beyond_save_limits(const AppSnapshot& snapshot) {
  if (nesting_depth(snapshot.settings) > max_settings_depth) {
    return "设置的嵌套层级超过 " + std::to_string(max_settings_depth) + " 层";
  }
  FirstFault fault;
  for_each_number(snapshot, fault);
  return fault.text;
}

void fit_save_limits(AppSnapshot& snapshot) {
  cut_below(snapshot.settings, max_settings_depth);
  Fit fit;
  for_each_number(snapshot, fit);
}

}  // namespace pinlet::storage
