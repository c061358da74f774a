// Start-up to the first painted frame and the memory of all processes (PSS), the shell
// against a bare GTK window with one web view showing a static page; then invoke latency.
// Each start-up sample is a fresh process. Runs itself under the test desktop without DISPLAY.

#include <glib.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "shell/app.hpp"

namespace bench_page {
// The asset table that bench_app hands to the shell; run_shell and run_invoke name their pages in
// it, index.html and invoke.html.
shell::AssetTable assets();
}

namespace {

using Clock = std::chrono::steady_clock;

// Each measuring process ends by the alarm's signal when it has not reported by then.
constexpr unsigned kStepSeconds = 120;

// The floor's page. The inner requestAnimationFrame callback runs only after the first frame has
// been produced, and it then posts to the "painted" handler that run_floor registers. That message
// is the floor's mark of first paint.
constexpr const char* floor_page = R"(<!doctype html><html lang="zh-CN"><head><meta charset="UTF-8"><title>基准</title>
<script>requestAnimationFrame(() => requestAnimationFrame(() => webkit.messageHandlers.painted.postMessage('')));</script>
</head><body><p>静态页面：一行中文与一段文字。</p></body></html>)";

// Proportional set size of this process and everything it started, in kB.
long tree_pss_kb() {
  // Maps each parent pid to its children, using the first four fields of /proc/<pid>/stat: pid,
  // name, state and parent pid. Entries of /proc that are not processes either fail to read or
  // fail the digit test on the pid field.
  std::map<pid_t, std::vector<pid_t>> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string pid, name, state;
    pid_t parent = 0;
    if (stat >> pid >> name >> state >> parent && std::isdigit(static_cast<unsigned char>(pid[0]))) {
      children[parent].push_back(std::stoi(pid));
    }
  }
  // Walks the tree depth-first from this process and adds the Pss line of each smaps_rollup. For
  // example, this process plus two web processes gives the sum of three Pss values. A process
  // whose file cannot be read adds nothing.
  long total = 0;
  std::vector<pid_t> pending{::getpid()};
  while (!pending.empty()) {
    pid_t pid = pending.back();
    pending.pop_back();
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string key; rollup >> key;) {
      long value = 0;
      if (key == "Pss:" && rollup >> value) total += value;
      // Skips the rest of the line, such as the unit after the number, so that the next read lands
      // on a key.
      rollup.ignore(1 << 16, '\n');
    }
    for (pid_t child : children[pid]) pending.push_back(child);
  }
  return total;
}

// Called once the first frame is painted: lets the processes settle, then reports memory.
[[noreturn]] void report_painted() {
  // Runs the main loop without blocking for one second, so that the other processes finish
  // starting before memory is read. sample subtracts this second again.
  auto settle = Clock::now() + std::chrono::seconds(1);
  while (Clock::now() < settle) g_main_context_iteration(nullptr, FALSE);
  std::printf("painted %ld\n", tree_pss_kb());
  std::fflush(stdout);
  // _Exit ends the process at once, without destructors or stdio flushing. That is why the line is
  // flushed first: the parent finds "painted <kB>" in the captured stdout.
  std::_Exit(0);
}

// The bare window: a WebKitGTK view of a static page. `at_rest` keeps it open once painted, for
// what it costs while nothing happens; otherwise it reports its memory and ends.
[[noreturn]] void run_floor(bool at_rest) {
  gtk_init(nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 480, 680);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The handler name must match the postMessage target in floor_page. at_rest travels as the
  // user-data pointer; when it is set, the process prints a bare "painted" and keeps running.
  webkit_user_content_manager_register_script_message_handler(content, "painted");
  g_signal_connect(content, "script-message-received::painted",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue*, gpointer at_rest) {
                     if (!at_rest) report_painted();
                     std::printf("painted\n");
                     std::fflush(stdout);
                   }),
                   GINT_TO_POINTER(at_rest));
  // The view is created with this content manager so that its pages can reach the registered
  // handler.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), floor_page, "https://localhost/");
  gtk_widget_show_all(window);
  // gtk_main returns only if the loop quits before the page reports a paint. Exit status 1 marks
  // that case.
  gtk_main();
  std::_Exit(1);
}

std::unique_ptr<shell::App> bench_app(const std::string& page, std::function<bool(shell::Invocation)> invoke) {
  // Exits with 2 unless this process gets the single-instance lock for the identifier, for
  // instance while another bench shell still holds it. Each failure in this file has its own exit
  // status: 2 to 6.
  auto claim = shell::claim_single_instance("app.pinlet.bench");
  if (!claim || !std::holds_alternative<shell::InstanceLock>(*claim)) std::_Exit(2);
  shell::WindowDefinition window;
  window.label = "main";
  window.page = page;
  window.title = "基准";
  window.size = {480, 680};
  shell::Context context{.product_name = "基准", .version = "0", .identifier = "app.pinlet.bench", .windows = {window},
                         .content_security_policy = "default-src 'self'; connect-src 'self' ipc:", .assets = bench_page::assets(),
                         .default_icon = std::nullopt, .permissions = {}, .messages = {}};
  shell::Handlers handlers;
  // Every command the page invokes goes to this callback. The pages are chosen by name from
  // bench_page::assets.
  handlers.invoke = std::move(invoke);
  auto app = shell::App::build(std::move(context), std::move(handlers), std::move(std::get<shell::InstanceLock>(*claim)));
  if (!app) std::_Exit(3);
  return std::move(*app);
}

[[noreturn]] void run_shell() {
  // Only "painted" is answered. It is resolved before the report, then report_painted ends the
  // process; other commands return false.
  auto app = bench_app("index.html", [](shell::Invocation call) {
    if (call.command != "painted") return false;
    call.responder.resolve(nullptr);
    report_painted();
  });
  (void)app->run();
  std::_Exit(1);
}

[[noreturn]] void run_invoke() {
  // "failed" and "result" end the process with the page's error or its measured medians. Every
  // other command is resolved with null at once, which is the round trip the page times.
  auto app = bench_app("invoke.html", [](shell::Invocation call) {
    if (call.command == "failed") {
      std::fprintf(stderr, "invoke page failed: %s\n", call.payload.value("error", std::string()).c_str());
      std::_Exit(6);
    }
    if (call.command == "result") {
      const auto& r = call.payload;
      std::printf("invoke round trip, empty command: median %.3f ms (target < 1 ms)\n", r.value("emptyMs", 0.0));
      // snapshotBytes is divided by 1e6, so the size is shown in decimal megabytes.
      std::printf("snapshot argument of %.1f MB: median %.1f ms (target < 100 ms)\n",
                  r.value("snapshotBytes", 0.0) / 1e6, r.value("snapshotMs", 0.0));
      std::printf("32 MiB byte argument: median %.1f ms\n", r.value("bytesMs", 0.0));
      std::fflush(stdout);
      std::_Exit(0);
    }
    call.responder.resolve(nullptr);
    return true;
  });
  (void)app->run();
  std::_Exit(1);
}

struct Sample {
  double ms = 0;
  long pss_kb = 0;
};

// Spawns this program in one mode. The clock starts before the spawn, so process start-up counts
// toward the time. stdout is captured and stderr is discarded.
Sample sample(const char* self, const char* mode) {
  const gchar* argv[] = {self, mode, nullptr};
  auto start = Clock::now();
  gchar* out = nullptr;
  int status = 0;
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out, nullptr,
                    &status, nullptr)) {
    std::_Exit(4);
  }
  Sample taken;
  std::string text = out ? out : "";
  g_free(out);
  // The marker ends with a space, so a bare "painted" line does not count. The number begins 8
  // characters later: "painted 123456" gives 123456 kB.
  auto painted = text.find("painted ");
  if (painted == std::string::npos) {
    std::fprintf(stderr, "%s run did not paint\n", mode);
    std::_Exit(5);
  }
  taken.pss_kb = std::stol(text.substr(painted + 8));
  // The settle second before the memory reading is not start-up time.
  taken.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() - 1000;
  return taken;
}

// Takes a copy and sorts it. With the five runs used here, index 2 is the third-smallest value.
double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  // Checked before the alarm is set, so the at-rest window is never cut short by it. Every other
  // child mode gets kStepSeconds, after which SIGALRM's default action ends it.
  if (mode == "floor-at-rest") run_floor(true);  // ended by whoever measures it
  if (!mode.empty()) alarm(kStepSeconds);
  if (mode == "floor") run_floor(false);
  if (mode == "shell") run_shell();
  if (mode == "invoke") run_invoke();
  // With no display, re-executes itself through the test-desktop script, which is given this
  // program's path. Reaching the return means execl failed.
  if (!std::getenv("DISPLAY")) {
    std::string desktop = std::string(PINLET_SOURCE_DIR) + "/scripts/test-desktop";
    execl(desktop.c_str(), desktop.c_str(), argv[0], nullptr);
    return 1;
  }

  constexpr int runs = 5;
  std::vector<double> floor_ms, shell_ms, floor_kb, shell_kb;
  // Floor and shell runs alternate, each pair back to back, and every sample is a new process.
  for (int i = 0; i < runs; ++i) {
    auto bare = sample(argv[0], "floor");
    auto ours = sample(argv[0], "shell");
    floor_ms.push_back(bare.ms), floor_kb.push_back(static_cast<double>(bare.pss_kb));
    shell_ms.push_back(ours.ms), shell_kb.push_back(static_cast<double>(ours.pss_kb));
  }
  // Ratios of medians. For example, a floor of 400 ms and a shell of 480 ms give 1.20, within the
  // 1.3 target.
  double time_ratio = median(shell_ms) / median(floor_ms);
  double memory_ratio = median(shell_kb) / median(floor_kb);
  std::printf("start-up to first paint: floor %.0f ms, shell %.0f ms, ratio %.2f (target <= 1.3)\n", median(floor_ms),
              median(shell_ms), time_ratio);
  std::printf("memory, all processes (PSS): floor %.1f MB, shell %.1f MB, ratio %.2f (target <= 1.2)\n",
              median(floor_kb) / 1024, median(shell_kb) / 1024, memory_ratio);
  std::fflush(stdout);
  const gchar* invoke_argv[] = {argv[0], "invoke", nullptr};
  int invoke_status = 0;
  // The invoke run writes its report straight to this stdout. A spawn failure, a non-zero exit, or
  // the alarm's signal all count as failure.
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(invoke_argv), nullptr, G_SPAWN_CHILD_INHERITS_STDOUT, nullptr,
                    nullptr, nullptr, nullptr, &invoke_status, nullptr) ||
      !g_spawn_check_wait_status(invoke_status, nullptr)) {
    std::fprintf(stderr, "the invoke run failed or did not report within %u s\n", kStepSeconds);
    return 1;
  }
  return 0;
}
