// Whole-snapshot save and load against the yardstick: the same rows written by one prepared
// INSERT per table in one transaction into an empty copy of the schema, the floor for this
// schema on this machine. The ratios are printed at the end so that runs can be compared.

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "storage/database.hpp"
#include "storage/load.hpp"
#include "storage/record_json.hpp"
#include "storage/save.hpp"

namespace {

using namespace pinlet::storage;

// The counts of tags and of note boards in every generated snapshot.
constexpr int kTags = 20;
constexpr int kNotes = 20;

// A 32-character id: the kind letter, then n zero-padded to 31 digits. For example, id_of('t', 7)
// is "t" followed by thirty zeros and a 7. The 40-byte buffer holds that length plus the
// terminator.
std::string id_of(char kind, int n) {
  char text[40];
  std::snprintf(text, sizeof text, "%c%031d", kind, n);
  return text;
}

// `todos` to-dos, each with 2 tags, 3 steps and 1 advanced reminder; 20 note boards.
AppSnapshot make_snapshot(int todos) {
  AppSnapshot s;
  s.schema_version = 8;
  CategoryRecord board = default_category_record();
  board.id = id_of('c', 0);
  board.title = "待办";
  s.categories.push_back(board);
  for (int n = 1; n <= kNotes; ++n) {
    CategoryRecord note = default_category_record();
    note.id = id_of('c', n);
    note.title = "便签 " + std::to_string(n);
    note.kind = 0;
    note.sort_order = n;
    note.content = std::string(400, 'n');
    s.categories.push_back(note);
  }
  for (int g = 0; g < kTags; ++g) {
    TagRecord tag = default_tag_record();
    tag.id = id_of('g', g);
    tag.name = "标签" + std::to_string(g);
    tag.sort_order = g;
    s.tags.push_back(tag);
  }
  // Each to-do gets two tags 7 apart modulo 20, so to-do 15 gets g15 and g2. It also gets three
  // steps, of which only the first is done, and one advance reminder pointing back at it.
  for (int k = 0; k < todos; ++k) {
    TodoRecord todo = default_todo_record();
    todo.id = id_of('t', k);
    todo.title = "第 " + std::to_string(k) + " 件要做的事";
    todo.sort_order = k;
    todo.priority = k % 4;
    todo.category_id = board.id;
    todo.due_date = "2024-06-01T00:00:00";
    todo.tag_ids = {id_of('g', k % kTags), id_of('g', (k + 7) % kTags)};
    for (int st = 0; st < 3; ++st) todo.steps.push_back({id_of('s', k * 3 + st), "步骤 " + std::to_string(st), st == 0});
    AdvancedReminder reminder = default_advanced_reminder();
    reminder.id = id_of('r', k);
    reminder.todo_id = todo.id;
    reminder.kind = "advance";
    reminder.offset_minutes = 30;
    s.todos.push_back(std::move(todo));
    s.advanced_reminders.push_back(std::move(reminder));
  }
  s.settings = {{"backupSchedule", "off"}, {"themeId", "warm-order"}};
  return s;
}

// Each size is built once and kept for the whole run. References handed out stay valid, because
// std::map does not move its elements when more are added.
const AppSnapshot& snapshot_of(int todos) {
  static std::map<int, AppSnapshot> made;
  auto found = made.find(todos);
  if (found == made.end()) found = made.emplace(todos, make_snapshot(todos)).first;
  return found->second;
}

class BenchDir {
 public:
  BenchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pinlet-bench-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~BenchDir() { std::filesystem::remove_all(path_); }
  // Each call gives a new numbered name under the temporary directory (1, 2, 3 …). The destructor
  // removes all of them together.
  std::filesystem::path fresh() { return path_ / std::to_string(++count_); }

 private:
  std::filesystem::path path_;
  int count_ = 0;
};

Storage open_fresh(BenchDir& dir) { return std::move(open_storage(dir.fresh()).value()); }

// A failed write aborts the whole run, printing its detail, rather than being timed as a fast
// iteration.
void check(const StorageResult<void>& done) {
  if (!done) {
    std::fprintf(stderr, "%s\n", done.error().detail.c_str());
    std::abort();
  }
}

// The comma fold binds the values in argument order to parameters ?1, ?2, …. For example,
// insert(tags, id, name, color, order) fills ?1 to ?4. The statement is then run.
template <class... Values>
void insert(sqlite::Statement& statement, const Values&... values) {
  int index = 0;
  (statement.bind(++index, values), ...);
  check(statement.run());
}

sqlite::Statement prepare(const Storage& storage, const char* sql) {
  return std::move(sqlite::Statement::prepare(storage.db(), sql, true).value());
}

// The floor: plain INSERTs of the same rows, one prepared statement per table.
void write_yardstick(const Storage& storage, const AppSnapshot& s) {
  auto transaction = sqlite::Transaction::begin(storage.db()).value();
  auto categories = prepare(storage, "INSERT INTO categories VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16)");
  for (const auto& c : s.categories) {
    insert(categories, c.id, c.title, c.kind, c.sort_order, c.content, c.created_at, c.updated_at, c.is_floating,
           c.float_left, c.float_top, c.float_width, c.float_height, c.is_float_pinned, c.is_archived, c.archived_at,
           c.archived_from_index);
  }
  auto tags = prepare(storage, "INSERT INTO tags VALUES (?1,?2,?3,?4)");
  for (const auto& t : s.tags) insert(tags, t.id, t.name, t.color, t.sort_order);
  // Here the column list is given explicitly. The positional inserts above and below depend on the
  // table's column order matching the bound values.
  auto todos = prepare(storage,
                       "INSERT INTO todos(id,title,is_done,created_at,completed_at,due_date,remind_at,reminder_fired,"
                       "notes,sort_order,priority,category_id,repeat_rule,repeat_series_id,repeat_parent_id,"
                       "steps_json,deleted_at) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17)");
  auto links = prepare(storage, "INSERT INTO todo_tags VALUES (?1,?2)");
  for (const auto& t : s.todos) {
    insert(todos, t.id, t.title, t.is_done, t.created_at, t.completed_at, t.due_date, t.remind_at, t.reminder_fired,
           t.notes, t.sort_order, t.priority, t.category_id, t.repeat_rule, t.repeat_series_id, t.repeat_parent_id,
           steps_to_json(t.steps), t.deleted_at);
    for (const auto& tag_id : t.tag_ids) insert(links, t.id, tag_id);
  }
  auto reminders = prepare(storage, "INSERT INTO advanced_reminders VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13)");
  for (const auto& r : s.advanced_reminders) {
    insert(reminders, r.id, r.todo_id, r.remind_at, r.kind, r.label, r.offset_minutes, r.repeat_interval_minutes,
           r.repeat_remaining, r.status, r.fired_at, r.dismissed_at, r.created_at, r.updated_at);
  }
  // The settings are stored as one JSON text in the row with id 1.
  auto settings = prepare(storage, "INSERT INTO app_settings VALUES (1,?1)");
  insert(settings, s.settings.dump());
  check(transaction.commit());
}

// save_all's error is rewrapped as a StorageResult<void>, so that check prints its detail and
// aborts.
void save_or_abort(const Storage& storage, const AppSnapshot& s) {
  auto saved = save_all(storage, s);
  if (!saved) check(std::unexpected(saved.error()));
}

// The size of the database's "-wal" file, or 0 when it does not exist.
double wal_bytes(const Storage& storage) {
  struct stat info {};
  auto wal = database_path(storage.data_dir).string() + "-wal";
  return ::stat(wal.c_str(), &info) == 0 ? static_cast<double>(info.st_size) : 0.0;
}

// Times `write` of the snapshot into a fresh, empty database each iteration.
template <void (*Write)(const Storage&, const AppSnapshot&)>
void write_into_empty(benchmark::State& state) {
  // Opening the fresh database is paused, so only the write is timed. Each iteration writes into a
  // new, empty database.
  BenchDir dir;
  const AppSnapshot& s = snapshot_of(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    Storage storage = open_fresh(dir);
    state.ResumeTiming();
    Write(storage, s);
  }
}

void BM_Yardstick(benchmark::State& state) { write_into_empty<write_yardstick>(state); }
void BM_SaveFull(benchmark::State& state) { write_into_empty<save_or_abort>(state); }

// Before each timed save, a TRUNCATE checkpoint empties the WAL. The WAL's size afterwards is then
// what a save of unchanged data wrote. The counter keeps the last iteration's figure.
void BM_SaveUnchanged(benchmark::State& state) {
  BenchDir dir;
  const AppSnapshot& s = snapshot_of(static_cast<int>(state.range(0)));
  Storage storage = open_fresh(dir);
  save_or_abort(storage, s);
  double written = 0;
  for (auto _ : state) {
    state.PauseTiming();
    check(execute_sql(storage, "PRAGMA wal_checkpoint(TRUNCATE)"));
    state.ResumeTiming();
    save_or_abort(storage, s);
    state.PauseTiming();
    written = wal_bytes(storage);
    state.ResumeTiming();
  }
  state.counters["wal_bytes"] = written;
}

void BM_Load(benchmark::State& state) {
  BenchDir dir;
  const AppSnapshot& s = snapshot_of(static_cast<int>(state.range(0)));
  Storage storage = open_fresh(dir);
  save_or_abort(storage, s);
  // Times load_all on a database saved once before the loop.
  for (auto _ : state) benchmark::DoNotOptimize(load_all(storage));
}

// A snapshot's text read into records: the general way, through a JSON tree, and straight, as
// the save path reads it.
template <bool Straight>
void read_snapshot_text(benchmark::State& state) {
  // The text is serialized once. Throughput is reported over its size per iteration.
  const std::string text = serialize_app_snapshot(snapshot_of(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    // 126 is passed as read_app_snapshot_text's second argument. value() makes a failed read fail
    // the run instead of timing an error.
    if constexpr (Straight) benchmark::DoNotOptimize(read_app_snapshot_text(text, 126).value());
    else benchmark::DoNotOptimize(deserialize_app_snapshot(parse_json_text(text).value()).value());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
void BM_ReadThroughTree(benchmark::State& state) { read_snapshot_text<false>(state); }
void BM_ReadStraight(benchmark::State& state) { read_snapshot_text<true>(state); }
BENCHMARK(BM_ReadThroughTree)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStraight)->Arg(10000)->Unit(benchmark::kMillisecond);

// The page's everyday save: one to-do changed among `todos` stored ones, timed in its parts:
// parse (the command's JSON text read straight into a snapshot), save (the one-change save) and, untimed by
// the benchmark itself, diff (a save that finds nothing changed: the scan of every stored row);
// the write is what the save costs beyond the diff.
void BM_SaveOneChange(benchmark::State& state) {
  using Ms = std::chrono::duration<double, std::milli>;
  BenchDir dir;
  // A copy of the cached snapshot, so the title edits below leave the shared one untouched.
  AppSnapshot s = snapshot_of(static_cast<int>(state.range(0)));
  Storage storage = open_fresh(dir);
  save_or_abort(storage, s);
  Ms parse{}, diff{}, save{};
  int round = 0;
  for (auto _ : state) {
    // The counter makes every round's text differ from what is stored, so each save has exactly
    // one change to find.
    s.todos[s.todos.size() / 2].title = "改过 " + std::to_string(++round);
    const std::string text = serialize_app_snapshot(s);
    auto start = std::chrono::steady_clock::now();
    auto parsed = read_app_snapshot_text(text, 126).value();
    auto parsed_at = std::chrono::steady_clock::now();
    save_or_abort(storage, parsed);
    auto saved_at = std::chrono::steady_clock::now();
    // Saving the same parsed snapshot again finds nothing changed. Its time goes to diff, with the
    // benchmark's own timing paused.
    state.PauseTiming();
    auto unchanged_at = std::chrono::steady_clock::now();
    save_or_abort(storage, parsed);
    diff += std::chrono::steady_clock::now() - unchanged_at;
    state.ResumeTiming();
    parse += parsed_at - start;
    save += saved_at - parsed_at;
  }
  // Per-iteration averages. For example, 50 ms of saves over 10 iterations gives save_ms 5.
  const double n = static_cast<double>(state.iterations());
  state.counters["parse_ms"] = parse.count() / n;
  state.counters["diff_ms"] = diff.count() / n;
  state.counters["save_ms"] = save.count() / n;
}
BENCHMARK(BM_SaveOneChange)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Sizes 100, 1,000 and 10,000, the same ones print_ratios reads back.
#define STORAGE_BENCHMARK(fn) BENCHMARK(fn)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)
STORAGE_BENCHMARK(BM_Yardstick);
STORAGE_BENCHMARK(BM_SaveFull);
STORAGE_BENCHMARK(BM_SaveUnchanged);
STORAGE_BENCHMARK(BM_Load);

// Prints the console report and keeps each run's real time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Keeps only per-iteration runs, not aggregates, keyed by names such as "BM_Yardstick/100". A
  // later run with the same name replaces the earlier one.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // A one-change save should cost in proportion to the data: ten times the to-dos, at most
  // about ten times the time.
  void print_growth() const {
    auto small = times_.find("BM_SaveOneChange/10000"), large = times_.find("BM_SaveOneChange/100000");
    // Prints nothing if either size was not run or the smaller time is zero. For example, 40 ms
    // and 400 ms give "10.0x".
    if (small == times_.end() || large == times_.end() || small->second <= 0) return;
    std::printf("\none-change save, 10,000 -> 100,000 to-dos: %.1fx the time (linear: 10x)\n",
                large->second / small->second);
  }

  void print_ratios() const {
    std::printf("\nstorage: ratio to the yardstick (the same rows by plain INSERTs into an empty schema)\n");
    std::printf("%8s %12s %16s %12s\n", "todos", "save_full", "save_unchanged", "load_all");
    for (int todos : {100, 1000, 10000}) {
      auto time = [&](const char* name) {
        auto found = times_.find(std::string(name) + "/" + std::to_string(todos));
        return found == times_.end() ? 0.0 : found->second;
      };
      // A size without a yardstick time is left out. Any other missing benchmark shows as 0.00x,
      // because time returns 0. For example, a 20 ms yardstick and a 30 ms full save give 1.50x.
      double floor = time("BM_Yardstick");
      if (floor <= 0) continue;
      std::printf("%8d %11.2fx %15.2fx %11.2fx\n", todos, time("BM_SaveFull") / floor, time("BM_SaveUnchanged") / floor,
                  time("BM_Load") / floor);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The ratio and growth lines come after all benchmarks have run and been reported.
  reporter.print_ratios();
  reporter.print_growth();
  benchmark::Shutdown();
  return 0;
}
