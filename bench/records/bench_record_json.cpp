// The snapshot's JSON form on a large data set: every load reply and every save passes here.
#include <benchmark/benchmark.h>

#include "storage/record_json.hpp"

namespace {

using pinlet::storage::AppSnapshot;

// Builds the data set once per benchmark: 5,000 to-dos, each with a title, a due date, a sort
// order, one tag id and two steps (one done), plus 100 default categories. The settings mix a
// string, an integer and a fraction, so each of those JSON value kinds is written and read.
AppSnapshot large_snapshot() {
  AppSnapshot snapshot;
  snapshot.schema_version = 8;
  for (int i = 0; i < 5000; ++i) {
    pinlet::storage::TodoRecord todo = pinlet::storage::default_todo_record();
    todo.title = "整理第 " + std::to_string(i) + " 份周报并发给团队";
    todo.due_date = "2024-05-01T00:00:00";
    todo.sort_order = i;
    todo.tag_ids = {"a1b2c3d4e5f60718293a4b5c6d7e8f90"};
    todo.steps = {{"s1", "草稿", true}, {"s2", "校对", false}};
    snapshot.todos.push_back(std::move(todo));
  }
  for (int i = 0; i < 100; ++i) snapshot.categories.push_back(pinlet::storage::default_category_record());
  snapshot.settings = {{"themeId", "warm-order"}, {"backupRetention", 10}, {"widgetLeft", 1000.5}};
  return snapshot;
}

// The snapshot is built before the loop, so only serialize_app_snapshot is timed; DoNotOptimize
// keeps the compiler from dropping the unused result.
void serialize_snapshot(benchmark::State& state) {
  AppSnapshot snapshot = large_snapshot();
  for (auto _ : state) benchmark::DoNotOptimize(pinlet::storage::serialize_app_snapshot(snapshot));
}
BENCHMARK(serialize_snapshot)->Unit(benchmark::kMillisecond);

// Only the text-to-tree parse is timed; SetBytesProcessed turns the time into a throughput figure
// over the serialized text's size.
void parse_snapshot_text(benchmark::State& state) {
  std::string text = pinlet::storage::serialize_app_snapshot(large_snapshot());
  for (auto _ : state) benchmark::DoNotOptimize(pinlet::storage::parse_json_text(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(parse_snapshot_text)->Unit(benchmark::kMillisecond);

// The tree is parsed once with nlohmann before the loop, so each iteration times only the
// conversion from the tree into records.
void deserialize_snapshot(benchmark::State& state) {
  nlohmann::json value = nlohmann::json::parse(pinlet::storage::serialize_app_snapshot(large_snapshot()));
  for (auto _ : state) benchmark::DoNotOptimize(pinlet::storage::deserialize_app_snapshot(value));
}
BENCHMARK(deserialize_snapshot)->Unit(benchmark::kMillisecond);

}  // namespace
