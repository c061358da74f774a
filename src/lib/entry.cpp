#include "lib/entry.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>
#include <variant>

#include "lib/app_config.hpp"
#include "lib/autostart.hpp"
#include "lib/data_folder_lock.hpp"
#include "lib/private_files.hpp"
#include "shell/system_errors.hpp"

namespace pinlet {

namespace {

constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

// A start from the menu or at log-in has no terminal to read: the message shows in a window too,
// when there is a display to show it on.
void show_failure(std::string_view message) {
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) return;
  const std::string text(message);
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE, "%s",
                                             text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), failure_title.data());
  gtk_dialog_add_button(GTK_DIALOG(dialog), "关闭", GTK_RESPONSE_CLOSE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  // The one line on the standard error stream stays alone: GTK's note that the dialog has no
  // parent window (there is none to give it) is dropped.
  g_log_set_handler("Gtk", G_LOG_LEVEL_MESSAGE, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

[[noreturn]] void fail(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  show_failure(message);
  std::exit(1);
}

// A quit signal is noted from the first moment, and acted on once the program runs: before
// setup has finished there is nothing to end cleanly yet. Lives as long as the process.
struct QuitSignals {
  QuitSignalHandler on_quit;
  shell::App* running = nullptr;
  bool pending = false;
};

void quit_signal_caught(QuitSignals& signals) {
  if (signals.running) {
    signals.on_quit(*signals.running);
  } else {
    signals.pending = true;
  }
}

// GLib watches SIGTERM, SIGINT and SIGHUP but not SIGQUIT: its handler writes to a pipe that
// the loop reads. Both ends live as long as the process.
int sigquit_pipe[2] = {-1, -1};

void catch_sigquit(QuitSignals& signals) {
  if (::pipe2(sigquit_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto drained = [](int fd, GIOCondition, gpointer data) -> gboolean {
    char bytes[16];
    while (::read(fd, bytes, sizeof bytes) > 0) {
    }
    quit_signal_caught(*static_cast<QuitSignals*>(data));
    return G_SOURCE_CONTINUE;
  };
  g_unix_fd_add(sigquit_pipe[0], G_IO_IN, drained, &signals);
  struct sigaction action{};
  action.sa_handler = [](int) {
    const char byte = 0;
    static_cast<void>(!::write(sigquit_pipe[1], &byte, 1));
  };
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGQUIT, &action, nullptr);
}

void catch_quit_signals(QuitSignals& signals) {
  if (!signals.on_quit) return;
  auto caught = [](gpointer data) -> gboolean {
    quit_signal_caught(*static_cast<QuitSignals*>(data));
    return G_SOURCE_CONTINUE;
  };
  for (int number : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(number, caught, &signals);
  catch_sigquit(signals);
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
  if (started != 0) fail(std::string(build_failed) + std::string(context_thread_failed) + shell::system_error_text(started));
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
  if (!code) {
    app->reset();  // its windows must not show behind the message
    fail(std::string(setup_failed) + code.error());
  }
  std::exit(*code);
}

}  // namespace pinlet
