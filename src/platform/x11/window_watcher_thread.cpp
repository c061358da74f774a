#include "platform/x11/window_watcher_thread.hpp"

#include <atomic>
#include <chrono>
#include <thread>

#include <glib.h>

#include "platform/window_watcher.hpp"

namespace pinlet::platform {

namespace {

struct Ticker {
  std::shared_ptr<const WindowPolicyFlags> flags;
  X11WindowSystem window;
  std::function<void()> emit_collapsed;
  WatcherState state;
  std::atomic<bool> pending{false};  // a tick handed over and not yet run: a busy loop gets no backlog
};

gboolean run_tick(gpointer data) {
  auto& ticker = *static_cast<Ticker*>(data);
  if (watcher_tick(ticker.window, *ticker.flags, ticker.state) == WatcherEvent::collapsed && ticker.emit_collapsed) {
    ticker.emit_collapsed();
  }
  ticker.pending.store(false);
  return G_SOURCE_REMOVE;
}

}  // namespace

void run_window_watcher(std::shared_ptr<const WindowPolicyFlags> flags, X11WindowSystem main_window,
                        std::function<void()> emit_collapsed) {
  // g_main_context_invoke runs the function at once on a thread whose own default context is
  // the global one and that can acquire it; a context of our own makes it always hand over.
  GMainContext* own_context = g_main_context_new();
  g_main_context_push_thread_default(own_context);

  // Lives as long as this thread, which lives as long as the process.
  Ticker ticker{std::move(flags), std::move(main_window), std::move(emit_collapsed), {}, {}};
  for (;;) {
    std::this_thread::sleep_for(watcher_tick_interval);
    if (!ticker.pending.exchange(true)) g_main_context_invoke(g_main_context_default(), run_tick, &ticker);
  }
}

}  // namespace pinlet::platform
