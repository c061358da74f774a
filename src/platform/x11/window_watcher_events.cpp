/*
 * Drives watcher_look from GTK and X news instead of a timer: crossing, configure and map events
 * on the panel, monitor and size changes on the screen, and work-area property changes on the root
 * window all call look_soon. look_soon folds a burst into one look 40 ms later. look runs the
 * decision, calls the collapse callback, and arms at most one follow-up timer when the decision
 * asks for one. Hooks holds the GLib source ids, the handler ids and the references taken on
 * widget, screen and root, all released in the destructor.
 */
#include "platform/x11/window_watcher_events.hpp"

#include <string_view>
#include <vector>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include "platform/window_watcher.hpp"

namespace pinlet::platform {

namespace {

// News comes in bursts (a move is a stream of configure events): one look answers a burst.
constexpr guint look_delay_ms = 40;

// The root window's properties that the work area is read from.
bool names_work_area(GdkDisplay* display, Atom property) {
  // The per-monitor work-area property is matched by prefix, since its name ends in the desktop
  // number.
  const std::string_view name = gdk_x11_get_xatom_name_for_display(display, property);
  return name == "_NET_WORKAREA" || name == "_NET_CURRENT_DESKTOP" || name.starts_with("_GTK_WORKAREAS_D");
}

}  // namespace

// A source id of 0 means nothing pending, which look_soon and remove_source rely on; each timeout
// callback zeroes its own id itself, because returning G_SOURCE_REMOVE already destroys the
// source.
struct WindowWatcher::Hooks {
  WatcherState state;
  guint soon = 0;   // the pending look for news
  guint later = 0;  // the look a decision asked for after a while
  GtkWidget* widget = nullptr;
  std::vector<gulong> widget_handlers;
  GdkScreen* screen = nullptr;
  std::vector<gulong> screen_handlers;
  GdkWindow* root = nullptr;
};

namespace {

gboolean on_widget_news(GtkWidget*, GdkEvent*, gpointer watcher) {
  static_cast<WindowWatcher*>(watcher)->look_soon();
  return FALSE;  // the window's own handlers still run
}

void on_screen_news(GdkScreen*, gpointer watcher) { static_cast<WindowWatcher*>(watcher)->look_soon(); }

GdkFilterReturn on_root_event(GdkXEvent* native, GdkEvent*, gpointer watcher) {
  const auto* event = static_cast<const XEvent*>(native);
  if (event->type == PropertyNotify &&
      names_work_area(gdk_x11_lookup_xdisplay(event->xproperty.display), event->xproperty.atom)) {
    static_cast<WindowWatcher*>(watcher)->look_soon();
  }
  // Continuing lets GDK still process the event itself.
  return GDK_FILTER_CONTINUE;
}

void remove_source(guint& source) {
  if (source != 0) g_source_remove(source);
  // Reset so later code sees nothing pending and never removes the same source twice.
  source = 0;
}

}  // namespace

WindowWatcher::WindowWatcher(std::shared_ptr<const WindowPolicyFlags> flags, X11WindowSystem main_window,
                             std::function<void()> emit_collapsed)
    : flags_(std::move(flags)),
      window_(std::move(main_window)),
      emit_collapsed_(std::move(emit_collapsed)),
      hooks_(std::make_unique<Hooks>()) {}

std::shared_ptr<WindowWatcher> run_window_watcher(std::shared_ptr<const WindowPolicyFlags> flags,
                                                  X11WindowSystem main_window, std::function<void()> emit_collapsed) {
  // Built with new because the constructor is private and only this friend function can reach it;
  // make_shared could not.
  std::shared_ptr<WindowWatcher> watcher(
      new WindowWatcher(std::move(flags), std::move(main_window), std::move(emit_collapsed)));
  WindowWatcher::Hooks& hooks = *watcher->hooks_;

  // The panel: the pointer crossing its edge, and its map, move and resize.
  hooks.widget = GTK_WIDGET(g_object_ref(watcher->window_.gtk_window()));
  // Without these masks the widget would not receive the crossing and configure events connected
  // below.
  gtk_widget_add_events(hooks.widget, GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_STRUCTURE_MASK);
  for (const char* signal : {"enter-notify-event", "leave-notify-event", "configure-event", "map-event"}) {
    // The raw watcher pointer is the user data, so the destructor must disconnect these before the
    // watcher is freed.
    hooks.widget_handlers.push_back(g_signal_connect(hooks.widget, signal, G_CALLBACK(on_widget_news), watcher.get()));
  }

  // The monitors (GDK follows RandR) and the screen's size.
  hooks.screen = GDK_SCREEN(g_object_ref(gtk_widget_get_screen(hooks.widget)));
  for (const char* signal : {"monitors-changed", "size-changed"}) {
    hooks.screen_handlers.push_back(g_signal_connect(hooks.screen, signal, G_CALLBACK(on_screen_news), watcher.get()));
  }

  // The work area the desktop publishes on the root window.
  hooks.root = GDK_WINDOW(g_object_ref(gdk_screen_get_root_window(hooks.screen)));
  // Adds property-change events to the root's existing mask rather than replacing it.
  gdk_window_set_events(hooks.root, static_cast<GdkEventMask>(gdk_window_get_events(hooks.root) |
                                                              GDK_PROPERTY_CHANGE_MASK));
  gdk_window_add_filter(hooks.root, on_root_event, watcher.get());

  watcher->look_soon();  // the window as it stands at start
  return watcher;
}

// Pending timeouts go first so no look runs on a watcher being torn down, then handlers and
// filter, then the references taken at start.
WindowWatcher::~WindowWatcher() {
  remove_source(hooks_->soon);
  remove_source(hooks_->later);
  for (const gulong handler : hooks_->widget_handlers) g_signal_handler_disconnect(hooks_->widget, handler);
  for (const gulong handler : hooks_->screen_handlers) g_signal_handler_disconnect(hooks_->screen, handler);
  gdk_window_remove_filter(hooks_->root, on_root_event, this);
  g_object_unref(hooks_->root);
  g_object_unref(hooks_->screen);
  g_object_unref(hooks_->widget);
}

void WindowWatcher::look_soon() {
  // A look already pending covers this news too.
  if (hooks_->soon != 0) return;
  hooks_->soon = g_timeout_add(look_delay_ms, [](gpointer data) -> gboolean {
    auto& watcher = *static_cast<WindowWatcher*>(data);
    watcher.hooks_->soon = 0;
    watcher.look();
    return G_SOURCE_REMOVE;
  }, this);
}

void WindowWatcher::look() {
  // Any earlier follow-up is dropped; this look's outcome alone decides whether another is wanted.
  remove_source(hooks_->later);
  const WatcherOutcome outcome = watcher_look(window_, *flags_, hooks_->state, WatcherClock::now());
  if (outcome.event == WatcherEvent::collapsed && emit_collapsed_) emit_collapsed_();
  if (!outcome.look_again_in) return;
  // Milliseconds as given, for example 250 for the pointer-on-edge recheck or what is left of the
  // off-screen grace.
  hooks_->later = g_timeout_add(static_cast<guint>(outcome.look_again_in->count()), [](gpointer data) -> gboolean {
    auto& watcher = *static_cast<WindowWatcher*>(data);
    watcher.hooks_->later = 0;
    watcher.look();
    return G_SOURCE_REMOVE;
  }, this);
}

}  // namespace pinlet::platform
