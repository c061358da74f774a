#include <X11/extensions/XInput2.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "internal.hpp"
#include "shell/payload.hpp"

namespace shell {

namespace {

Window& window_of(gpointer data) { return *static_cast<Window*>(data); }

int physical(double logical, double scale) { return static_cast<int>(std::lround(logical * scale)); }
int logical(int physical_px, double scale) { return static_cast<int>(std::lround(physical_px / scale)); }

GdkWindowEdge edge_of(ResizeDirection direction) {
  switch (direction) {
    case ResizeDirection::North: return GDK_WINDOW_EDGE_NORTH;
    case ResizeDirection::East: return GDK_WINDOW_EDGE_EAST;
    case ResizeDirection::South: return GDK_WINDOW_EDGE_SOUTH;
    case ResizeDirection::West: return GDK_WINDOW_EDGE_WEST;
    case ResizeDirection::NorthEast: return GDK_WINDOW_EDGE_NORTH_EAST;
    case ResizeDirection::NorthWest: return GDK_WINDOW_EDGE_NORTH_WEST;
    case ResizeDirection::SouthEast: return GDK_WINDOW_EDGE_SOUTH_EAST;
    case ResizeDirection::SouthWest: return GDK_WINDOW_EDGE_SOUTH_WEST;
  }
  return GDK_WINDOW_EDGE_SOUTH_EAST;
}

void apply_size_hints(Window::Impl& window) {
  GdkGeometry geometry{};
  int mask = 0;
  if (window.min_size) {
    geometry.min_width = static_cast<int>(std::lround(window.min_size->width));
    geometry.min_height = static_cast<int>(std::lround(window.min_size->height));
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (window.max_size || window.resize_limit) {
    const LogicalSize unbounded{G_MAXSHORT, G_MAXSHORT};
    const LogicalSize max = window.max_size.value_or(unbounded);
    const LogicalSize limit = window.resize_limit.value_or(unbounded);
    geometry.max_width = static_cast<int>(std::lround(std::min(max.width, limit.width)));
    geometry.max_height = static_cast<int>(std::lround(std::min(max.height, limit.height)));
    mask |= GDK_HINT_MAX_SIZE;
  }
  gtk_window_set_geometry_hints(window.gtk, nullptr, mask ? &geometry : nullptr, static_cast<GdkWindowHints>(mask));
}

GdkDevice* pointer_of(GtkWindow* gtk) {
  return gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(gtk))));
}

// The pointer's root position and whether its first button is down.
std::optional<std::pair<int, int>> held_pointer(GtkWindow* gtk) {
  GdkDevice* pointer = pointer_of(gtk);
  GdkModifierType state{};
  gdk_device_get_state(pointer, gdk_get_default_root_window(), nullptr, &state);
  if (!(state & GDK_BUTTON1_MASK)) return std::nullopt;
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return std::pair{x, y};
}

// Once the window manager moves or resizes the window, it takes the button release: the page
// would believe the button still held and take the next press for no press at all. The press
// that started the drag therefore ends for the page here, released where the drag begins.
void end_press_for_page(Window::Impl& window, std::pair<int, int> root) {
  GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(window.view));
  if (!target) return;
  int origin_x = 0;
  int origin_y = 0;
  gdk_window_get_origin(target, &origin_x, &origin_y);
  GdkEvent* release = gdk_event_new(GDK_BUTTON_RELEASE);
  release->button.window = GDK_WINDOW(g_object_ref(target));
  release->button.send_event = TRUE;
  release->button.time = GDK_CURRENT_TIME;
  release->button.x = root.first - origin_x;
  release->button.y = root.second - origin_y;
  release->button.x_root = root.first;
  release->button.y_root = root.second;
  release->button.state = GDK_BUTTON1_MASK;
  release->button.button = 1;
  gdk_event_set_device(release, pointer_of(window.gtk));
  gtk_widget_event(GTK_WIDGET(window.view), release);
  gdk_event_free(release);
}

// A keyboard grab, such as the one a global shortcut holds while pressed, leaves the focus where
// it is; X still reports the focus as leaving for the grab (and coming back when it ends), which
// GTK passes on to the page as the window losing the focus. That report is dropped; a focus that
// really leaves while the grab lasts is then reported as leaving outright.
GdkFilterReturn drop_grab_focus_changes(GdkXEvent* native, GdkEvent*, gpointer data) {
  auto& event = *static_cast<XEvent*>(native);
  int* mode = nullptr;
  if (event.type == FocusOut) {
    mode = &event.xfocus.mode;
  } else if (event.type == GenericEvent && event.xcookie.extension == window_of(data).impl().xinput_opcode &&
             event.xcookie.evtype == XI_FocusOut && event.xcookie.data) {
    mode = &static_cast<XIFocusOutEvent*>(event.xcookie.data)->mode;
  }
  if (!mode) return GDK_FILTER_CONTINUE;
  if (*mode == NotifyGrab) return GDK_FILTER_REMOVE;
  if (*mode == NotifyWhileGrabbed) *mode = NotifyNormal;
  return GDK_FILTER_CONTINUE;
}

// The press as X reports it, before anything inside the window takes it.
GdkFilterReturn note_first_button_press(GdkXEvent* native, GdkEvent*, gpointer data) {
  const auto& event = *static_cast<const XEvent*>(native);
  auto& impl = window_of(data).impl();
  if (event.type == ButtonPress && event.xbutton.button == Button1) {
    impl.first_button_pressed_at = std::pair{event.xbutton.x_root, event.xbutton.y_root};
  } else if (event.type == GenericEvent && event.xcookie.extension == impl.xinput_opcode &&
             event.xcookie.evtype == XI_ButtonPress && event.xcookie.data) {
    const auto& press = *static_cast<const XIDeviceEvent*>(event.xcookie.data);
    if (press.detail == Button1) {
      impl.first_button_pressed_at = std::pair{static_cast<int>(press.root_x), static_cast<int>(press.root_y)};
    }
  }
  return GDK_FILTER_CONTINUE;
}

void filter_grab_focus_changes(Window& window) {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window.gtk_window()));
  int event_base = 0;
  int error_base = 0;
  if (!XQueryExtension(GDK_WINDOW_XDISPLAY(native), "XInputExtension", &window.impl().xinput_opcode, &event_base,
                       &error_base)) {
    window.impl().xinput_opcode = -1;
  }
  gdk_window_add_filter(native, drop_grab_focus_changes, &window);
  gdk_window_add_filter(native, note_first_button_press, &window);
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  Window& window = window_of(data);
  WindowEvent event{.window = &window, .label = window.label(), .kind = WindowEventKind::CloseRequested};
  window.app().impl().fire(event);
  return event.prevent_close;
}

constexpr guint move_release_poll_ms = 40;

bool pointer_button_held(GtkWindow* gtk) {
  GdkModifierType state{};
  gdk_device_get_state(pointer_of(gtk), gdk_get_default_root_window(), nullptr, &state);
  return (state & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK)) != 0;
}

void report_move(Window& window, PhysicalPosition position) {
  give_input_caret_again(window.impl());
  (void)window.emit("shell:window-moved", Json{{"x", position.x}, {"y", position.y}});
  WindowEvent moved{.window = &window, .label = window.label(), .kind = WindowEventKind::Moved, .position = position};
  window.app().impl().fire(moved);
}

// A move by the pointer (the window manager's, or GDK's own without one) ends when its button is
// released, and the window manager may refuse to place the window until then: the move is
// reported once, where it ended. The window manager takes the release, so it is watched for.
gboolean on_move_release_poll(gpointer data) {
  Window& window = window_of(data);
  if (pointer_button_held(window.gtk_window())) return G_SOURCE_CONTINUE;
  window.impl().move_release_poll = 0;
  const PhysicalPosition position = window.outer_position();
  window.impl().last_position = position;
  report_move(window, position);
  return G_SOURCE_REMOVE;
}

// The largest size a resize from `direction` may reach without the moving edges leaving the work
// area of the window's monitor (the taskbar's side, say); never less than the size it has.
std::optional<LogicalSize> resize_limit_of(GtkWindow* gtk, ResizeDirection direction) {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(gtk));
  if (!native) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gtk_widget_get_display(GTK_WIDGET(gtk)), native);
  if (!monitor) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  GdkRectangle frame{};
  gdk_window_get_frame_extents(native, &frame);
  const auto grows = [direction](std::initializer_list<ResizeDirection> towards) {
    return std::ranges::find(towards, direction) != towards.end();
  };
  using enum ResizeDirection;
  double width = G_MAXSHORT;
  double height = G_MAXSHORT;
  if (grows({East, NorthEast, SouthEast})) width = area.x + area.width - frame.x;
  if (grows({West, NorthWest, SouthWest})) width = frame.x + frame.width - area.x;
  if (grows({South, SouthEast, SouthWest})) height = area.y + area.height - frame.y;
  if (grows({North, NorthEast, NorthWest})) height = frame.y + frame.height - area.y;
  return LogicalSize{std::max(width, static_cast<double>(frame.width)), std::max(height, static_cast<double>(frame.height))};
}

void end_resize_limit(Window::Impl& window) {
  if (!window.resize_limit) return;
  window.resize_limit.reset();
  apply_size_hints(window);
}

gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  Window& window = window_of(data);
  auto& impl = window.impl();
  // A resize by the pointer has ended once its button is up.
  if (impl.resize_limit && !held_pointer(impl.gtk)) end_resize_limit(impl);
  PhysicalPosition position = window.outer_position();
  PhysicalSize size = window.inner_size();
  if (position != impl.last_position && impl.move_release_poll == 0) {
    impl.last_position = position;
    if (pointer_button_held(impl.gtk)) {
      impl.move_release_poll = g_timeout_add(move_release_poll_ms, on_move_release_poll, data);
    } else {
      report_move(window, position);
    }
  }
  if (const auto& asked = impl.requested_size) {
    const double scale = window.scale_factor();
    if (size == PhysicalSize{physical(asked->width, scale), physical(asked->height, scale)}) impl.requested_size.reset();
  }
  if (size != impl.last_size) {
    impl.last_size = size;
    (void)window.emit("shell:window-resized", Json{{"width", size.width}, {"height", size.height}});
    WindowEvent resized{.window = &window, .label = window.label(), .kind = WindowEventKind::Resized, .size = size};
    window.app().impl().fire(resized);
  }
  return FALSE;
}

gboolean on_focus(GtkWidget*, GdkEventFocus* event, gpointer data) {
  Window& window = window_of(data);
  WindowEvent focus{.window = &window,
                    .label = window.label(),
                    .kind = event->in ? WindowEventKind::Focused : WindowEventKind::Unfocused};
  window.app().impl().fire(focus);
  return FALSE;
}

// A web view draws nothing while its window is unmapped, so a window would first show empty and
// stay so until its page had drawn. From its first map until then the window is fully transparent:
// the page tells when it has rendered two frames, and the window is seen once the view has drawn
// what came with them (at once when that was drawn first). A page that cannot tell is seen after a
// limit. Without a compositor transparency does nothing, and the window shows as it is mapped.
constexpr const char* two_frames =
    "return new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(() => drawn(true))));";
constexpr guint first_frame_limit_ms = 10000;
constexpr guint drawn_frame_limit_ms = 100;

// Through the window manager's opacity hint, which the compositor honours: GTK's own opacity
// would paint the web view transparent, and a view whose frames are never painted draws no more.
void set_seen(GtkWindow* gtk, bool seen) {
  if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(gtk))) gdk_window_set_opacity(native, seen ? 1.0 : 0.0);
}

gboolean on_view_drawn(GtkWidget*, cairo_t*, gpointer data);

void end_first_frame_wait(Window::Impl& window) {
  if (!window.first_frame) return;
  g_cancellable_cancel(window.first_frame);
  g_clear_object(&window.first_frame);
  if (window.first_frame_limit) g_source_remove(std::exchange(window.first_frame_limit, 0));
  g_signal_handlers_disconnect_matched(window.view, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                       reinterpret_cast<gpointer>(on_view_drawn), nullptr);
  set_seen(window.gtk, true);
}

void end_first_frame_wait_in(Window& window, guint ms) {
  auto& impl = window.impl();
  if (impl.first_frame_limit) g_source_remove(impl.first_frame_limit);
  impl.first_frame_limit = g_timeout_add(ms, +[](gpointer data) -> gboolean {
    auto& impl = window_of(data).impl();
    impl.first_frame_limit = 0;
    end_first_frame_wait(impl);
    return G_SOURCE_REMOVE;
  }, &window);
}

// Seen right after this drawing has reached the window.
gboolean on_view_drawn(GtkWidget*, cairo_t*, gpointer data) {
  end_first_frame_wait_in(window_of(data), 0);
  return FALSE;
}

void on_page_frames(GObject* view, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
    g_object_unref(value);
  }
  const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  g_clear_error(&error);
  if (cancelled) return;
  Window& window = window_of(data);
  end_first_frame_wait_in(window, drawn_frame_limit_ms);  // a failed page is seen too
  g_signal_connect_after(view, "draw", G_CALLBACK(on_view_drawn), data);
}

void on_first_map(GtkWidget* gtk, gpointer data) {
  Window& window = window_of(data);
  auto& impl = window.impl();
  g_signal_handlers_disconnect_by_func(gtk, reinterpret_cast<gpointer>(on_first_map), data);
  impl.first_frame = g_cancellable_new();
  end_first_frame_wait_in(window, first_frame_limit_ms);
  webkit_web_view_call_async_javascript_function(impl.view, two_frames, -1, nullptr, nullptr, nullptr, impl.first_frame,
                                                 on_page_frames, data);
}

void wait_for_first_frame(Window& window) {
  set_seen(window.gtk_window(), false);
  g_signal_connect(window.gtk_window(), "map", G_CALLBACK(on_first_map), &window);
}

void on_destroy(GtkWidget* gtk, gpointer data) {
  Window& window = window_of(data);
  end_first_frame_wait(window.impl());
  if (window.impl().move_release_poll) g_source_remove(std::exchange(window.impl().move_release_poll, 0));
  forget_input_caret(window.impl());
  g_signal_handler_disconnect(gtk_widget_get_screen(gtk), window.impl().compositing_watch);
  if (GdkWindow* native = gtk_widget_get_window(gtk)) {
    gdk_window_remove_filter(native, drop_grab_focus_changes, &window);
    gdk_window_remove_filter(native, note_first_button_press, &window);
  }
  window.app().impl().forget(&window);
}

void on_composited_changed(GdkScreen*, gpointer data) { refresh_compositing(window_of(data)); }

// Navigation stays on the app origin: a dropped file or a link never takes the page away.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && window_of(data).app().impl().is_app_uri(uri)) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// The program hears of the crash before the page loads again, so that what it knew of the old
// page (its readiness) is gone before the new one can speak.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  Window& window = window_of(data);
  auto& impl = window.impl();
  impl.listened.clear();
  const bool reloading = impl.page_requested && impl.crashes.reload_after_crash(CrashHistory::Clock::now());
  WindowEvent crashed{.window = &window,
                      .label = window.label(),
                      .kind = WindowEventKind::PageCrashed,
                      .crash = {.reason = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory-limit" : "crashed",
                                .reloading = reloading}};
  window.app().impl().fire(crashed);
  if (reloading) webkit_web_view_load_uri(view, impl.page_uri.c_str());
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  Window& window = window_of(data);
  window.impl().listened.clear();  // a new page listens anew
  forget_held_answers(window);
}

GdkPixbuf* pixbuf_of(const Icon& icon) {
  GBytes* pixels = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4);
  g_bytes_unref(pixels);
  return pixbuf;
}

WebKitWebView* make_web_view(App::Impl& app, WebKitUserContentManager* content) {
  // Every view shares the first one's web process, as well as the context (the storage and the
  // network process): a second process would double the engine's memory for a small page. The
  // pages ask their questions in their own markup, so none blocks the process for the others.
  WebKitWebView* related = app.windows.empty() ? nullptr : app.windows.front()->impl().view;
  const gboolean driven = app.automated;
  GObject* view = static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web_context,
                                                     "related-view", related, "user-content-manager", content,
                                                     "is-controlled-by-automation", driven, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  webkit_settings_set_enable_developer_extras(settings, !g_strcmp0(g_getenv("PINLET_DEVTOOLS"), "1"));
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  // Composited: without it WebKit lays each repaint over the pixels it drew before, so the
  // transparent parts of the window darken and keep whatever an overlay drew there. The layers
  // are painted on the CPU (see App::build), which costs far less memory than painting them with GL.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
#ifndef NDEBUG
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
#endif
  return WEBKIT_WEB_VIEW(view);
}

}  // namespace

std::optional<ResizeDirection> resize_direction_from_name(std::string_view name) {
  static constexpr std::pair<std::string_view, ResizeDirection> names[] = {
      {"North", ResizeDirection::North},         {"East", ResizeDirection::East},
      {"South", ResizeDirection::South},         {"West", ResizeDirection::West},
      {"NorthEast", ResizeDirection::NorthEast}, {"NorthWest", ResizeDirection::NorthWest},
      {"SouthEast", ResizeDirection::SouthEast}, {"SouthWest", ResizeDirection::SouthWest},
  };
  for (const auto& [known, direction] : names) {
    if (known == name) return direction;
  }
  return std::nullopt;
}

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Window::~Window() = default;

const std::string& Window::label() const { return impl_->label; }
GtkWindow* Window::gtk_window() const { return impl_->gtk; }
App& Window::app() const { return *impl_->app; }

void Window::show() { gtk_widget_show(GTK_WIDGET(impl_->gtk)); }
void Window::hide() { gtk_widget_hide(GTK_WIDGET(impl_->gtk)); }

void Window::focus() {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(impl_->gtk));
  guint32 time = native ? gdk_x11_get_server_time(native) : GDK_CURRENT_TIME;
  gtk_window_present_with_time(impl_->gtk, time);
}

void Window::unminimize() { gtk_window_deiconify(impl_->gtk); }
bool Window::is_visible() const { return gtk_widget_get_visible(GTK_WIDGET(impl_->gtk)); }
bool Window::is_focused() const { return gtk_window_is_active(impl_->gtk); }

bool Window::is_minimized() const {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(impl_->gtk));
  return native && (gdk_window_get_state(native) & GDK_WINDOW_STATE_ICONIFIED);
}

void Window::center() {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(impl_->gtk));
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(impl_->gtk));
  GdkMonitor* monitor = native ? gdk_display_get_monitor_at_window(display, native) : gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  double scale = scale_factor();
  PhysicalSize outer = outer_size();
  int width = logical(outer.width, scale);
  int height = logical(outer.height, scale);
  if (const auto& requested = impl_->requested_size) {
    // The size asked for may not have reached the server yet, or reached it before GTK heard of
    // it: centre that size, with the frame the window manager draws around the window now. The
    // frame and the window are read with the server held, so that the window manager cannot
    // resize one between the two reads.
    GdkRectangle frame{};
    int client_width = 0;
    int client_height = 0;
    if (native && gtk_widget_get_mapped(GTK_WIDGET(impl_->gtk))) {
      gdk_x11_display_grab(display);
      gdk_window_get_frame_extents(native, &frame);
      gdk_window_get_geometry(native, nullptr, nullptr, &client_width, &client_height);
      gdk_x11_display_ungrab(display);
    }
    width = static_cast<int>(std::lround(requested->width)) + frame.width - client_width;
    height = static_cast<int>(std::lround(requested->height)) + frame.height - client_height;
  }
  const int x = area.x + (area.width - width) / 2;
  const int y = area.y + (area.height - height) / 2;
  gtk_window_move(impl_->gtk, x, y);
  // A hidden window is moved on the server at once: GTK keeps the move for the next map, and
  // there the window manager may put the window back where it stood when it was hidden.
  if (native && !gtk_widget_get_mapped(GTK_WIDGET(impl_->gtk))) gdk_window_move(native, x, y);
}

void Window::set_size(LogicalSize size) {
  const LogicalSize asked{static_cast<double>(std::max(1L, std::lround(size.width))),
                          static_cast<double>(std::max(1L, std::lround(size.height)))};
  impl_->requested_size = asked;
  end_resize_limit(*impl_);
  gtk_window_resize(impl_->gtk, static_cast<int>(asked.width), static_cast<int>(asked.height));
}

void Window::set_min_size(std::optional<LogicalSize> size) {
  impl_->min_size = size;
  apply_size_hints(*impl_);
}

void Window::set_max_size(std::optional<LogicalSize> size) {
  impl_->max_size = size;
  apply_size_hints(*impl_);
}

void Window::set_position(PhysicalPosition position) {
  double scale = scale_factor();
  gtk_window_move(impl_->gtk, logical(position.x, scale), logical(position.y, scale));
}

void Window::set_logical_position(LogicalPosition position) {
  gtk_window_move(impl_->gtk, static_cast<int>(std::lround(position.x)), static_cast<int>(std::lround(position.y)));
}

void Window::set_always_on_top(bool on_top) { gtk_window_set_keep_above(impl_->gtk, on_top); }

void Window::set_skip_taskbar(bool skip) {
  gtk_window_set_skip_taskbar_hint(impl_->gtk, skip);
  gtk_window_set_skip_pager_hint(impl_->gtk, skip);
}

void Window::set_title(const std::string& title) { gtk_window_set_title(impl_->gtk, title.c_str()); }

PhysicalSize Window::inner_size() const {
  int width = 0;
  int height = 0;
  gtk_window_get_size(impl_->gtk, &width, &height);
  double scale = scale_factor();
  return {physical(width, scale), physical(height, scale)};
}

PhysicalSize Window::outer_size() const {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(impl_->gtk));
  if (!native || !gtk_widget_get_mapped(GTK_WIDGET(impl_->gtk))) return inner_size();
  GdkRectangle frame{};
  gdk_window_get_frame_extents(native, &frame);
  double scale = scale_factor();
  return {physical(frame.width, scale), physical(frame.height, scale)};
}

PhysicalPosition Window::outer_position() const {
  double scale = scale_factor();
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(impl_->gtk));
  if (native && gtk_widget_get_mapped(GTK_WIDGET(impl_->gtk))) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(native, &frame);
    return {physical(frame.x, scale), physical(frame.y, scale)};
  }
  int x = 0;
  int y = 0;
  gtk_window_get_position(impl_->gtk, &x, &y);
  return {physical(x, scale), physical(y, scale)};
}

double Window::scale_factor() const { return gtk_widget_get_scale_factor(GTK_WIDGET(impl_->gtk)); }

std::expected<void, std::string> Window::start_dragging() {
  auto pointer = held_pointer(impl_->gtk);
  if (!pointer) return std::unexpected("the pointer button is not held down");
  // The window follows the pointer from where the press was, so a quick drag loses nothing.
  const auto [from_x, from_y] = impl_->first_button_pressed_at.value_or(*pointer);
  gtk_window_begin_move_drag(impl_->gtk, 1, from_x, from_y, GDK_CURRENT_TIME);
  end_press_for_page(*impl_, *pointer);
  return {};
}

std::expected<void, std::string> Window::start_resize_dragging(ResizeDirection direction) {
  auto pointer = held_pointer(impl_->gtk);
  if (!pointer) return std::unexpected("the pointer button is not held down");
  impl_->resize_limit = resize_limit_of(impl_->gtk, direction);
  apply_size_hints(*impl_);
  gtk_window_begin_resize_drag(impl_->gtk, edge_of(direction), 1, pointer->first, pointer->second, GDK_CURRENT_TIME);
  end_press_for_page(*impl_, *pointer);
  return {};
}

std::expected<void, std::string> Window::emit(std::string_view event, const Json& payload) {
  if (!impl_->listened.contains(event)) return {};
  auto text = serialise_for_page(payload);
  if (!text) return std::unexpected(text.error());
  std::string script = "window.__PINLET_SHELL__&&window.__PINLET_SHELL__.__deliver(" + Json(event).dump() + "," + *text + ")";
  webkit_web_view_evaluate_javascript(impl_->view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
  return {};
}

bool Window::listens(std::string_view event) const { return impl_->listened.contains(event); }

void Window::load_page() {
  if (impl_->page_requested) return;
  impl_->page_requested = true;
  webkit_web_view_load_uri(impl_->view, impl_->page_uri.c_str());
}


void Window::destroy() { gtk_widget_destroy(GTK_WIDGET(impl_->gtk)); }

std::expected<Window*, std::string> App::create_window(WindowDefinition definition) {
  if (definition.label.empty()) return std::unexpected("a window needs a label");
  if (window(definition.label)) return std::unexpected("a window labelled " + definition.label + " already exists");

  auto impl = std::make_unique<Window::Impl>();
  impl->app = this;
  impl->label = definition.label;
  impl->page_uri = impl_->origin + "/" + definition.page;
  impl->min_size = definition.min_size;
  impl->max_size = definition.max_size;

  GtkWindow* gtk = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  impl->gtk = gtk;
  gtk_window_set_title(gtk, definition.title.c_str());
  gtk_window_set_default_size(gtk, static_cast<int>(std::lround(definition.size.width)),
                              static_cast<int>(std::lround(definition.size.height)));
  gtk_window_set_resizable(gtk, definition.resizable);
  gtk_window_set_decorated(gtk, definition.decorations);
  gtk_window_set_keep_above(gtk, definition.always_on_top);
  gtk_window_set_skip_taskbar_hint(gtk, definition.skip_taskbar);
  gtk_window_set_skip_pager_hint(gtk, definition.skip_taskbar);
  gtk_window_set_focus_on_map(gtk, definition.focus);
  if (definition.centered) gtk_window_set_position(gtk, GTK_WIN_POS_CENTER);
  if (definition.position) {
    gtk_window_move(gtk, static_cast<int>(std::lround(definition.position->x)), static_cast<int>(std::lround(definition.position->y)));
  }
  if (impl_->context.default_icon) {
    GdkPixbuf* icon = pixbuf_of(*impl_->context.default_icon);
    gtk_window_set_icon(gtk, icon);
    g_object_unref(icon);
  }
  if (definition.transparent) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(gtk)))) {
      gtk_widget_set_visual(GTK_WIDGET(gtk), visual);
    }
    gtk_widget_set_app_paintable(GTK_WIDGET(gtk), TRUE);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  impl->view = make_web_view(*impl_, content);
  if (definition.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(impl->view, &clear);
  }
  gtk_container_add(GTK_CONTAINER(gtk), GTK_WIDGET(impl->view));

  auto& window = *impl_->windows.emplace_back(std::make_unique<Window>(std::move(impl)));
  apply_size_hints(window.impl());
  attach_bridge(window, content);
  refuse_script_dialogs(window);
  attach_context_menu(window);
  attach_file_chooser(window);
  keep_input_caret(window.impl());
  g_object_unref(content);  // the view holds it

  g_signal_connect(gtk, "delete-event", G_CALLBACK(on_delete), &window);
  g_signal_connect(gtk, "configure-event", G_CALLBACK(on_configure), &window);
  g_signal_connect(gtk, "focus-in-event", G_CALLBACK(on_focus), &window);
  g_signal_connect(gtk, "focus-out-event", G_CALLBACK(on_focus), &window);
  g_signal_connect(gtk, "destroy", G_CALLBACK(on_destroy), &window);
  window.impl().compositing_watch = g_signal_connect(gtk_widget_get_screen(GTK_WIDGET(gtk)), "composited-changed",
                                                     G_CALLBACK(on_composited_changed), &window);
  g_signal_connect(window.impl().view, "decide-policy", G_CALLBACK(on_decide_policy), &window);
  g_signal_connect(window.impl().view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &window);
  g_signal_connect(window.impl().view, "load-changed", G_CALLBACK(on_load_changed), &window);

  gtk_widget_show(GTK_WIDGET(window.impl().view));
  gtk_widget_realize(GTK_WIDGET(gtk));  // the X window exists from the start, also while hidden
  filter_grab_focus_changes(window);
  wait_for_first_frame(window);
  if (!definition.load_later) window.load_page();
  if (definition.visible) window.show();
  return &window;
}

}  // namespace shell
