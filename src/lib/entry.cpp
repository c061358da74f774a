#include "lib/entry.hpp"

#include <malloc.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <variant>
#include <vector>

#include "lib/app_config.hpp"
#include "lib/autostart.hpp"
#include "lib/private_files.hpp"

namespace pinlet {

namespace {

constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

[[noreturn]] void fail(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::exit(1);
}

shell::Handlers shell_handlers(ProgramHandlers handlers, const StartupOptions& options) {
  StartupShortcuts shortcuts = options.shortcuts();
  return shell::Handlers{
      .on_second_instance = std::move(handlers.on_second_instance),
      .on_global_shortcut =
          [shortcut_handler = std::move(handlers.on_global_shortcut), shortcuts](
              shell::App& app, const shell::Shortcut& shortcut, shell::ShortcutState state) {
            if (shortcut_handler) shortcut_handler(shortcuts, app, shortcut, state);
          },
      .on_window_event = std::move(handlers.on_window_event),
      .setup = [setup = std::move(handlers.setup), options](shell::App& app) -> std::expected<void, std::string> {
        if (!setup) return {};
        return setup(app, options);
      },
      .invoke = std::move(handlers.invoke),
      .reads_argument_text = std::move(handlers.reads_argument_text),
      .on_run_event = std::move(handlers.on_run_event),
  };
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

}  // namespace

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
  if (started != 0) fail(std::string(context_thread_failed) + ": " + std::strerror(started));
  pthread_join(thread, nullptr);
  return std::move(*job.result);
}

void run_app(int argc, char** argv, ProgramHandlers handlers) {
  keep_new_files_private();
  keep_freed_memory_for_reuse();
  std::vector<std::string_view> arguments(argv, argv + argc);
  StartupOptions options = scan_command_line(arguments);

  auto context = build_context_on_large_stack();
  if (!context) fail(context.error());
  auto autostart = make_autostart_registration(*context);
  if (!autostart) fail(std::string(build_failed) + ": " + autostart.error());

  // A second start asks the running instance to show itself and leaves before anything else.
  auto claim = shell::claim_single_instance(context->identifier);
  if (!claim) fail(std::string(build_failed) + ": " + claim.error());
  if (std::holds_alternative<shell::HandedOver>(*claim)) std::exit(0);

  auto app = shell::App::build(std::move(*context), shell_handlers(std::move(handlers), options),
                               std::move(std::get<shell::InstanceLock>(*claim)));
  if (!app) fail(std::string(build_failed) + ": " + app.error());
  (*app)->state().manage(std::make_shared<AutostartRegistration>(std::move(*autostart)));

  auto code = (*app)->run();
  if (!code) fail(std::string(setup_failed) + code.error());
  std::exit(*code);
}

int program_main(int argc, char** argv, ProgramHandlers handlers) { run_app(argc, argv, std::move(handlers)); }

}  // namespace pinlet
