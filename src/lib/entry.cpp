#include "lib/entry.hpp"

#include <glib-unix.h>
#include <malloc.h>
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <variant>

#include "lib/app_config.hpp"
#include "lib/autostart.hpp"
#include "lib/data_folder_lock.hpp"
#include "lib/private_files.hpp"

namespace pinlet {

namespace {

constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

[[noreturn]] void fail(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::exit(1);
}

// A quit signal is noted from the first moment, and acted on once the program runs: before
// setup has finished there is nothing to end cleanly yet. Lives as long as the process.
struct QuitSignals {
  QuitSignalHandler on_quit;
  shell::App* running = nullptr;
  bool pending = false;
};

void catch_quit_signals(QuitSignals& signals) {
  if (!signals.on_quit) return;
  auto caught = [](gpointer data) -> gboolean {
    auto& signals = *static_cast<QuitSignals*>(data);
    if (signals.running) {
      signals.on_quit(*signals.running);
    } else {
      signals.pending = true;
    }
    return G_SOURCE_CONTINUE;
  };
  for (int number : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(number, caught, &signals);
}

void quit_signals_reach(QuitSignals& signals, shell::App& app) {
  signals.running = &app;
  if (std::exchange(signals.pending, false)) signals.on_quit(app);
}

// The loop's Ready is the moment a noted quit signal can be acted on.
void hand_quit_signals_over_when_ready(shell::Handlers& handlers, QuitSignals& signals) {
  handlers.on_run_event = [on_run_event = std::move(handlers.on_run_event), &signals](shell::App& app,
                                                                                     shell::RunEvent event) {
    if (on_run_event) on_run_event(app, event);
    if (event == shell::RunEvent::Ready) quit_signals_reach(signals, app);
  };
}

// Takes the data folder for this process before anything reads or writes in it. A second
// program on it hands over to the one that holds it, or, when that one cannot be reached, ends
// with a message, having touched nothing.
DataFolderLock claim_data_folder(const std::string& identifier) {
  auto dir = shell::app_data_dir(identifier);
  if (!dir) fail(std::string(setup_failed) + std::string(no_data_dir) + dir.error());
  auto claim = lock_data_folder(*dir);
  if (!claim) fail(std::string(setup_failed) + std::string(no_session) + claim.error());
  if (const auto* held = std::get_if<HeldByAnother>(&*claim)) {
    if (!held->show_socket.empty() && shell::ask_to_show(held->show_socket)) std::exit(0);
    fail(std::string(data_folder_in_use) + *dir);
  }
  return std::move(std::get<DataFolderLock>(*claim));
}

// A whole save reads the page's snapshot into records on a worker (megabytes with many to-dos)
// and frees them after the commit. Blocks that large stay in the heap for the next save rather
// than being mapped and faulted in afresh. Every thread shares the one heap, since what is freed
// goes back to the system when the main loop is idle (malloc_trim), and glibc gives back the free
// end of its main heap only, never that of a thread's own.
void keep_freed_memory_for_reuse() {
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

// Builds the configuration on a new thread with an 8 MiB stack and waits for it.
std::expected<shell::Context, std::string> build_context_on_large_stack() {
  struct Job {
    std::optional<std::expected<shell::Context, std::string>> result;
  } job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, context_stack_size);
  pthread_t thread;
  int started = pthread_create(
      &thread, &attributes,
      [](void* data) -> void* {
        static_cast<Job*>(data)->result = build_context();
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (started != 0) fail(std::string(build_failed) + std::string(context_thread_failed) + std::strerror(started));
  pthread_join(thread, nullptr);
  return std::move(*job.result);
}

}  // namespace

void run_app(shell::Handlers handlers, QuitSignalHandler on_quit_signal) {
  QuitSignals quit_signals{.on_quit = std::move(on_quit_signal)};
  catch_quit_signals(quit_signals);
  hand_quit_signals_over_when_ready(handlers, quit_signals);
  keep_new_files_private();
  keep_freed_memory_for_reuse();

  auto context = build_context_on_large_stack();
  if (!context) fail(context.error());
  auto autostart = make_autostart_registration(*context);
  if (!autostart) fail(std::string(build_failed) + autostart.error());

  const DataFolderLock data_folder = claim_data_folder(context->identifier);
  // A second start in this session asks the running instance to show itself and leaves.
  auto claim = shell::claim_single_instance(context->identifier);
  if (!claim) fail(std::string(build_failed) + claim.error());
  if (std::holds_alternative<shell::HandedOver>(*claim)) std::exit(0);
  auto& instance = std::get<shell::InstanceLock>(*claim);
  if (auto recorded = data_folder.record_show_socket(instance.socket_path()); !recorded) {
    fail(std::string(setup_failed) + std::string(no_session) + recorded.error());
  }

  shell::ManagedState state;
  state.manage(std::make_shared<AutostartRegistration>(std::move(*autostart)));
  auto app = shell::App::build(std::move(*context), std::move(handlers), std::move(instance), std::move(state));
  if (!app) fail(std::string(build_failed) + app.error());

  auto code = (*app)->run();
  if (!code) fail(std::string(setup_failed) + code.error());
  std::exit(*code);
}

}  // namespace pinlet
