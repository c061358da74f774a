// import_database of a database file of about 30 MiB, end to end through the dispatcher as
// the page sends it (the bytes as one binary value). Reports the time and the peak resident
// memory the call adds, against the budget of four times the file's size.
// import_snapshot of a JSON file of a million to-dos (about 17 MiB, under the size limit), its
// text handed over as the shell hands it: refused for its count, with the time and the peak
// memory that refusal takes, against the aim of 10 s and 150 MB.
// export_json of 100,000 full to-dos, and import_snapshot of that export replacing the data:
// each against the aim of 5 s and 300 MB of peak memory added.

#include <stdlib.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "commands/dispatcher.hpp"
#include "shell/payload.hpp"
#include "storage/backups.hpp"
#include "storage/database.hpp"
#include "storage/first_run.hpp"
#include "storage/record_json.hpp"
#include "storage/save.hpp"
#include "storage/snapshot_rules.hpp"
#include "storage/storage_state.hpp"

namespace fs = std::filesystem;
using namespace pinlet;

namespace {


fs::path temp_dir() {
  std::string pattern = (fs::temp_directory_path() / "pinlet-bench-XXXXXX").string();
  return ::mkdtemp(pattern.data());
}

// A database of this program filled with to-dos until its file nears the target size.
std::vector<std::uint8_t> large_database(const fs::path& dir) {
  auto storage = storage::open_storage(dir);
  storage::AppSnapshot snapshot = storage::default_snapshot();
  const std::string details(900, 'x');
  for (int i = 0; i < 21'000; ++i) {
    storage::TodoRecord todo;
    todo.id = storage::new_record_id();
    todo.title = "待办事项 " + std::to_string(i);
    todo.created_at = "2026-01-01T09:00:00.000";
    todo.notes = details;
    todo.sort_order = i;
    todo.category_id = snapshot.categories[0].id;
    snapshot.todos.push_back(std::move(todo));
  }
  auto saved = storage::save_all(*storage, snapshot);
  auto backup = saved ? storage::create_backup(*storage, false) : std::unexpected(saved.error());
  if (!backup) {
    std::fprintf(stderr, "%s\n", storage::format_storage_error(backup.error()).c_str());
    return {};
  }
  std::ifstream in(*backup, std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  if (bytes.size() > 32 * 1024 * 1024) {
    std::fprintf(stderr, "database of %zu bytes is over the limit\n", bytes.size());
    bytes.clear();
  }
  return bytes;
}

// A data folder of its own with the live storage under management, as the program runs it;
// removed at the end.
struct LiveData {
  fs::path dir = temp_dir();
  shell::ManagedState managed;

  LiveData() {
    auto live = storage::open_storage(dir);
    managed.manage(std::make_shared<storage::StorageState>(dir, storage::StartupHealth{}, std::move(*live)));
  }
  ~LiveData() { fs::remove_all(dir); }
};

// Resets the kernel's high-water mark of resident memory, so that the next reading shows the
// peak of what follows.
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

long peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return 0;
}

long current_rss_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return 0;
}

void BM_ImportDatabase(benchmark::State& state) {
  const fs::path source = temp_dir();
  const std::vector<std::uint8_t> bytes = large_database(source);
  if (bytes.empty()) {
    state.SkipWithError("could not build the database");
    return;
  }
  const LiveData live;

  double added_mib = 0;
  for (auto _ : state) {
    shell::Invocation call;
    call.command = "import_database";
    call.payload = {{"bytes", shell::Json::binary(bytes)}};
    call.state = &live.managed;
    bool ok = false;
    call.responder = shell::Responder([&](commands::CommandOutcome outcome) { ok = outcome.has_value(); });
    const long before = current_rss_kib();
    reset_peak_rss();
    commands::dispatch(commands::program_commands(), std::move(call));
    added_mib = static_cast<double>(peak_rss_kib() - before) / 1024.0;
    if (!ok) state.SkipWithError("import failed");
  }
  const double file_mib = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
  state.counters["file_MiB"] = file_mib;
  state.counters["peak_added_MiB"] = added_mib;
  state.counters["peak_per_file_size"] = added_mib / file_mib;
  fs::remove_all(source);
}

// import_snapshot with the snapshot's text handed over as the shell hands a long one.
shell::Invocation import_snapshot_call(const std::string& snapshot, bool merge) {
  const std::string tail = merge ? R"(,"merge":true}})" : R"(,"merge":false}})";
  auto text = std::make_shared<const std::string>(R"({"command":"import_snapshot","args":{"snapshot":)" + snapshot + tail);
  shell::Invocation call;
  call.command = "import_snapshot";
  call.payload = {{"merge", merge}};
  call.argument_texts.call_text = text;
  call.argument_texts.values.emplace("snapshot", std::string_view(*text).substr(text->find(snapshot), snapshot.size()));
  call.argument_texts.max_depth = shell::max_argument_depth;
  return call;
}

// The page's JSON of `count` to-dos that carry a title alone, as a small export file holds them.
std::string many_todos_text(int count) {
  std::string text = R"({"categories":[{"id":"board","title":"待办","kind":1}],"todos":[)";
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += R"({"title":")" + std::to_string(i) + R"("})";
  }
  return text + "]}";
}

void BM_ImportSnapshotOfAMillionToDos(benchmark::State& state) {
  const LiveData live;
  const std::string snapshot = many_todos_text(1'000'000);

  double added_mib = 0;
  bool refused = false;
  for (auto _ : state) {
    shell::Invocation call = import_snapshot_call(snapshot, true);
    call.state = &live.managed;
    call.responder = shell::Responder([&](commands::CommandOutcome outcome) {
      refused = !outcome && outcome.error() == "导入数据无效：待办不能超过 10 万条";
    });
    const long before = current_rss_kib();
    reset_peak_rss();
    commands::dispatch(commands::program_commands(), std::move(call));
    added_mib = static_cast<double>(peak_rss_kib() - before) / 1024.0;
  }
  if (!refused) state.SkipWithError("the import was not refused for its count");
  state.counters["json_MiB"] = static_cast<double>(snapshot.size()) / (1024.0 * 1024.0);
  state.counters["peak_added_MiB"] = added_mib;
}

// 100,000 to-dos with every field filled, the title at its 200 characters.
storage::AppSnapshot full_todos() {
  storage::AppSnapshot snapshot = storage::default_snapshot();
  snapshot.tags = {storage::default_tag_record(), storage::default_tag_record()};
  for (auto& tag : snapshot.tags) tag.id = storage::new_record_id();
  snapshot.tags[0].name = "工作";
  snapshot.tags[1].name = "家里";
  std::string title;
  for (int i = 0; i < 200; ++i) title += "满";
  for (std::size_t i = 0; i < storage::rules::max_import_todos; ++i) {
    storage::TodoRecord todo = storage::default_todo_record();
    todo.id = storage::new_record_id();
    todo.title = title;
    todo.created_at = "2026-01-01T09:00:00.000";
    todo.due_date = "2026-01-02T00:00:00";
    todo.remind_at = "2026-01-02T09:30:00.000";
    todo.notes = "会前把材料打印出来，带上上周的记录";
    todo.sort_order = static_cast<std::int64_t>(i);
    todo.priority = 2;
    todo.category_id = snapshot.categories[0].id;
    todo.tag_ids = {snapshot.tags[0].id, snapshot.tags[1].id};
    todo.repeat_rule = "weekly";
    todo.repeat_series_id = storage::new_record_id();
    for (int step = 0; step < 3; ++step) todo.steps.push_back({storage::new_record_id(), "准备第 " + std::to_string(step) + " 部分", false});
    snapshot.todos.push_back(std::move(todo));
  }
  return snapshot;
}

// Runs one command as the page calls it and reports its time and the peak memory it adds.
struct Measured {
  commands::CommandOutcome outcome = std::unexpected(std::string("not answered"));
  double added_mib = 0;
};

// A written answer (the reloaded snapshot) is taken as the text the shell hands the page.
Measured measure(shell::Invocation call, const LiveData& live) {
  Measured measured;
  call.state = &live.managed;
  call.responder = shell::Responder([&](commands::CommandOutcome outcome) { measured.outcome = std::move(outcome); },
                                    [&](shell::JsonText) { measured.outcome = shell::Json(nullptr); });
  const long before = current_rss_kib();
  reset_peak_rss();
  commands::dispatch(commands::program_commands(), std::move(call));
  measured.added_mib = static_cast<double>(peak_rss_kib() - before) / 1024.0;
  return measured;
}

// The live data holding 100,000 full to-dos, and the path of their export.
struct FullExport {
  LiveData live;
  fs::path file;

  FullExport() {
    auto guard = storage::lock_storage(*live.managed.get<storage::StorageState>());
    if (!storage::save_all(**guard, full_todos())) throw std::runtime_error("could not store the to-dos");
  }
};

void BM_ExportJsonOfFullToDos(benchmark::State& state) {
  FullExport data;
  double added_mib = 0;
  for (auto _ : state) {
    shell::Invocation call;
    call.command = "export_json";
    Measured measured = measure(std::move(call), data.live);
    added_mib = measured.added_mib;
    if (!measured.outcome) state.SkipWithError(measured.outcome.error().c_str());
  }
  state.counters["peak_added_MiB"] = added_mib;
}

void BM_ImportSnapshotOfTheExport(benchmark::State& state) {
  FullExport data;
  shell::Invocation export_call;
  export_call.command = "export_json";
  Measured exported = measure(std::move(export_call), data.live);
  if (!exported.outcome) {
    state.SkipWithError(exported.outcome.error().c_str());
    return;
  }
  std::ifstream in(exported.outcome->get<std::string>());
  const std::string snapshot{std::istreambuf_iterator<char>(in), {}};

  double added_mib = 0;
  for (auto _ : state) {
    shell::Invocation call = import_snapshot_call(snapshot, false);
    Measured measured = measure(std::move(call), data.live);
    added_mib = measured.added_mib;
    if (!measured.outcome) state.SkipWithError(measured.outcome.error().c_str());
  }
  state.counters["json_MiB"] = static_cast<double>(snapshot.size()) / (1024.0 * 1024.0);
  state.counters["peak_added_MiB"] = added_mib;
}

}  // namespace

BENCHMARK(BM_ExportJsonOfFullToDos)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportSnapshotOfTheExport)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportDatabase)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportSnapshotOfAMillionToDos)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
