#include "notify_icon/tray_icon.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <utility>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <X11/Xatom.h>

#include "notify_icon/pointer_tracking.hpp"
#include "notify_icon/tooltip.hpp"
#include "status_notifier.hpp"

namespace notify_icon {
namespace {

// The tray's request opcode of the system-tray protocol.
constexpr long system_tray_request_dock = 0;
// How often the pointer is checked for having left the icon, once it moved over it.
constexpr guint leave_check_ms = 15;
// The icon's size before its tray has given it one.
constexpr int first_icon_side = 16;

std::atomic<std::uint32_t> next_internal_id{1};

struct WidgetDestroyer {
  void operator()(GtkWidget* widget) const { gtk_widget_destroy(widget); }
};
using IconWindow = std::unique_ptr<GtkWidget, WidgetDestroyer>;

// A main-loop timeout that ends with its owner.
class TimerSource {
 public:
  TimerSource() = default;
  TimerSource(const TimerSource&) = delete;
  TimerSource& operator=(const TimerSource&) = delete;
  ~TimerSource() { stop(); }

  void start(guint interval_ms, GSourceFunc tick, gpointer data) {
    stop();
    id_ = g_timeout_add(interval_ms, tick, data);
  }
  void stop() {
    if (id_ != 0) g_source_remove(std::exchange(id_, 0));
  }
  // For a tick that ends itself by returning G_SOURCE_REMOVE.
  void forget() { id_ = 0; }

 private:
  guint id_ = 0;
};

// Follows whether a StatusNotifierWatcher runs on the session bus, as it comes and goes.
class WatcherWatch {
 public:
  WatcherWatch(GDBusConnection* bus, GBusNameAppearedCallback appeared,
               GBusNameVanishedCallback vanished, gpointer data)
      : id_(g_bus_watch_name_on_connection(bus, status_notifier_watcher,
                                           G_BUS_NAME_WATCHER_FLAGS_NONE, appeared, vanished,
                                           data, nullptr)) {}
  WatcherWatch(const WatcherWatch&) = delete;
  WatcherWatch& operator=(const WatcherWatch&) = delete;
  ~WatcherWatch() { g_bus_unwatch_name(id_); }

 private:
  guint id_;
};

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// A filter that sees every X event of the display, for the tray manager's comings and goings.
class XEventFilter {
 public:
  XEventFilter(GdkFilterFunc filter, gpointer data) : filter_(filter), data_(data) {
    gdk_window_add_filter(nullptr, filter_, data_);
  }
  XEventFilter(const XEventFilter&) = delete;
  XEventFilter& operator=(const XEventFilter&) = delete;
  ~XEventFilter() { gdk_window_remove_filter(nullptr, filter_, data_); }

 private:
  GdkFilterFunc filter_;
  gpointer data_;
};

}  // namespace

// The per-icon record. The icon window exists only while the icon is docked or on its way
// into a tray; everything needed to dock it again lives here.
struct TrayWindowData {
  GtkMenu* popup_menu = nullptr;  // borrowed from TrayIcon::menu
  PointerState pointer;
  std::string tray_id;
  std::optional<std::string> tooltip;  // already clipped
  IconWindow window;
  std::optional<SharedIcon> icon;
  std::uint32_t internal_id = 0;
  MenuSwitches menu_switches;
  bool visible = true;
  std::optional<std::string> title;

  GdkDisplay* display = nullptr;
  Atom tray_selection = None;  // _NET_SYSTEM_TRAY_S<screen>
  Window manager = None;       // the tray we docked into, watched for its end
  bool vertical_tray = false;  // its icons stand in a column: their width is the tray's
  TimerSource leave_check;
  std::unique_ptr<XEventFilter> manager_watch;

  // Where a watcher runs, the icon is a StatusNotifierItem on the session bus instead.
  std::unique_ptr<GDBusConnection, ObjectUnref> bus;
  std::string watcher_owner;  // the watcher's unique bus name; empty while none runs
  std::unique_ptr<WatcherWatch> watcher_watch;
  PublishedItem item;

  // A listener may drop the icon from inside its own event; the record then outlives the
  // delivery and is freed once it returns.
  int deliveries = 0;
  bool dropped = false;
};

namespace {

Display* xdisplay(const TrayWindowData& data) { return GDK_DISPLAY_XDISPLAY(data.display); }

Atom atom(const TrayWindowData& data, const char* name) {
  return gdk_x11_get_xatom_by_name_for_display(data.display, name);
}

std::optional<Rect> window_rect(GtkWidget* widget) {
  GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
  if (!window || !gdk_window_is_viewable(window)) return std::nullopt;
  int x = 0;
  int y = 0;
  gdk_window_get_origin(window, &x, &y);
  const double scale = gdk_window_get_scale_factor(window);
  return Rect{{x * scale, y * scale},
              {gdk_window_get_width(window) * scale, gdk_window_get_height(window) * scale}};
}

Position physical(GtkWidget* widget, double logical_x, double logical_y) {
  const double scale = gtk_widget_get_scale_factor(widget);
  return {logical_x * scale, logical_y * scale};
}

std::optional<Position> cursor_position(const TrayWindowData& data) {
  GdkSeat* seat = gdk_display_get_default_seat(data.display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer || !data.window) return std::nullopt;
  double x = 0;
  double y = 0;
  gdk_device_get_position_double(pointer, nullptr, &x, &y);
  return physical(data.window.get(), x, y);
}

// One 32-bit value the tray manager publishes about its tray.
std::optional<unsigned long> tray_property(const TrayWindowData& data, Window manager,
                                           const char* name, Atom type) {
  Atom found_type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* value = nullptr;
  gdk_x11_display_error_trap_push(data.display);
  const int status = XGetWindowProperty(xdisplay(data), manager, atom(data, name), 0, 1, False,
                                        type, &found_type, &format, &count, &remaining, &value);
  gdk_x11_display_error_trap_pop_ignored(data.display);
  if (status != Success || !value) return std::nullopt;
  std::optional<unsigned long> read;
  if (count == 1 && format == 32) read = *reinterpret_cast<unsigned long*>(value);
  XFree(value);
  return read;
}

// The visual the tray asks its icons to use (one with alpha when it can blend them).
GdkVisual* tray_visual(const TrayWindowData& data, Window manager) {
  const auto id = tray_property(data, manager, "_NET_SYSTEM_TRAY_VISUAL", XA_VISUALID);
  return id && *id ? gdk_x11_screen_lookup_visual(gdk_display_get_default_screen(data.display),
                                                  VisualID(*id))
                   : nullptr;
}

bool tray_is_vertical(const TrayWindowData& data, Window manager) {
  constexpr unsigned long vertical = 1;
  return tray_property(data, manager, "_NET_SYSTEM_TRAY_ORIENTATION", XA_CARDINAL) == vertical;
}

// False when the listener dropped the icon: the record is gone and must not be touched.
bool deliver(TrayWindowData& data, TrayIconEvent event) {
  ++data.deliveries;
  send_tray_event(std::move(event));
  if (--data.deliveries > 0 || !data.dropped) return true;
  std::default_delete<TrayWindowData>()(&data);
  return false;
}

gboolean on_leave_check(gpointer user_data) {
  auto& data = *static_cast<TrayWindowData*>(user_data);
  const auto cursor = cursor_position(data);
  const auto rect = window_rect(data.window.get());
  if (!cursor || !rect) return G_SOURCE_CONTINUE;
  const LeaveCheck check = check_pointer_left(data.pointer, *cursor, *rect);
  if (check.keep_checking) return G_SOURCE_CONTINUE;
  data.leave_check.forget();
  if (check.leave_at) deliver(data, Leave{data.tray_id, *check.leave_at, *rect});
  return G_SOURCE_REMOVE;
}

gboolean on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer user_data) {
  auto& data = *static_cast<TrayWindowData*>(user_data);
  const auto rect = window_rect(widget);
  if (!rect) return FALSE;
  const Position cursor = physical(widget, event->x_root, event->y_root);
  const PointerReport report = track_pointer_move(data.pointer, cursor);
  if (report == PointerReport::Nothing) return FALSE;
  data.leave_check.start(leave_check_ms, on_leave_check, &data);
  if (report == PointerReport::Enter) deliver(data, Enter{data.tray_id, cursor, *rect});
  if (report == PointerReport::Move) deliver(data, Move{data.tray_id, cursor, *rect});
  return FALSE;
}

std::optional<MouseButton> mouse_button(guint button) {
  switch (button) {
    case GDK_BUTTON_PRIMARY: return MouseButton::Left;
    case GDK_BUTTON_MIDDLE: return MouseButton::Middle;
    case GDK_BUTTON_SECONDARY: return MouseButton::Right;
    default: return std::nullopt;  // wheel and side buttons
  }
}

void restore_tooltip(GtkMenuShell* menu, gpointer icon_window) {
  g_signal_handlers_disconnect_by_func(menu, reinterpret_cast<gpointer>(restore_tooltip), icon_window);
  gtk_widget_set_has_tooltip(GTK_WIDGET(icon_window), TRUE);
}

// The icon's tooltip would stay drawn over the open menu: it goes while the menu is open and
// comes back when the menu closes. Tied to the icon window, so that the handler goes with it.
void hide_tooltip_while_open(GtkMenu* menu, GtkWidget* icon_window) {
  if (!gtk_widget_get_has_tooltip(icon_window)) return;
  gtk_widget_set_has_tooltip(icon_window, FALSE);
  gtk_widget_trigger_tooltip_query(icon_window);
  g_signal_connect_object(menu, "deactivate", G_CALLBACK(restore_tooltip), icon_window, G_CONNECT_DEFAULT);
}

// The menu's bottom-left corner at the pointer, flipped where the screen has no room.
void pop_up_menu(const TrayWindowData& data, GdkEventButton* event) {
  hide_tooltip_while_open(data.popup_menu, data.window.get());
  const GdkRectangle at{int(event->x), int(event->y), 1, 1};
  gtk_menu_popup_at_rect(data.popup_menu, gtk_widget_get_window(data.window.get()), &at,
                         GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_SOUTH_WEST,
                         reinterpret_cast<GdkEvent*>(event));
}

// A host of StatusNotifierItems draws the icon itself: the menu opens where it says the
// pointer is.
void pop_up_menu_at(const TrayWindowData& data, Position at) {
  GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(data.display));
  const int scale = gdk_window_get_scale_factor(root);
  const GdkRectangle rect{int(at.x) / scale, int(at.y) / scale, 1, 1};
  gtk_menu_popup_at_rect(data.popup_menu, root, &rect, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_SOUTH_WEST, nullptr);
}

// A host's activation is a whole click: it reports no presses and releases of its own, and
// no place of the icon either.
void on_item_click(TrayWindowData& data, MouseButton button, Position at) {
  const Rect rect{at, {}};
  if (!deliver(data, Click{data.tray_id, at, rect, button, MouseButtonState::Down})) return;
  if (!deliver(data, Click{data.tray_id, at, rect, button, MouseButtonState::Up})) return;
  if (data.popup_menu && opens_menu(data.menu_switches, button, MouseButtonState::Up)) {
    pop_up_menu_at(data, at);
  }
}

gboolean on_button(GtkWidget* widget, GdkEventButton* event, gpointer user_data) {
  auto& data = *static_cast<TrayWindowData*>(user_data);
  const auto button = mouse_button(event->button);
  const auto rect = window_rect(widget);
  if (!button || !rect) return FALSE;
  const Position cursor = physical(widget, event->x_root, event->y_root);
  switch (event->type) {
    case GDK_BUTTON_PRESS:
      deliver(data, Click{data.tray_id, cursor, *rect, *button, MouseButtonState::Down});
      break;
    case GDK_2BUTTON_PRESS:
      deliver(data, DoubleClick{data.tray_id, cursor, *rect, *button});
      break;
    case GDK_BUTTON_RELEASE:
      if (!deliver(data, Click{data.tray_id, cursor, *rect, *button, MouseButtonState::Up})) {
        break;
      }
      if (data.popup_menu && opens_menu(data.menu_switches, *button, MouseButtonState::Up)) {
        pop_up_menu(data, event);
      }
      break;
    default: break;
  }
  return FALSE;
}

bool has_alpha(GtkWidget* widget) {
  return gdk_visual_get_depth(gtk_widget_get_visual(widget)) == 32;
}

// A tray that blends its icons takes a transparent ground. One that does not shows its own
// ground through the window's parent-relative background, which only the X server paints: the
// window is then drawn on directly, the picture over the ground the server has just cleared to.
void show_tray_through(GtkWidget* plug) {
  if (has_alpha(plug)) return;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_widget_set_double_buffered(plug, FALSE);
  gdk_window_set_background_pattern(gtk_widget_get_window(plug), nullptr);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void clear_to_tray_ground(GtkWidget* widget, cairo_t* cr) {
  if (has_alpha(widget)) {
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    return;
  }
  GdkWindow* window = gtk_widget_get_window(widget);
  XClearArea(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), 0, 0, 0, 0, False);
}

gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer user_data) {
  const auto& data = *static_cast<TrayWindowData*>(user_data);
  clear_to_tray_ground(widget, cr);
  if (!data.icon) return TRUE;
  GdkPixbuf* pixbuf = data.icon->pixbuf();
  const double width = gtk_widget_get_allocated_width(widget);
  const double height = gtk_widget_get_allocated_height(widget);
  const double image_width = gdk_pixbuf_get_width(pixbuf);
  const double image_height = gdk_pixbuf_get_height(pixbuf);
  // Fitted into the slot the tray gives, aspect kept, centred.
  const double scale = std::min(width / image_width, height / image_height);
  cairo_translate(cr, (width - image_width * scale) / 2, (height - image_height * scale) / 2);
  cairo_scale(cr, scale, scale);
  gdk_cairo_set_source_pixbuf(cr, pixbuf, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  return TRUE;
}

void destroy_icon_window(TrayWindowData& data) {
  data.leave_check.stop();
  data.pointer = {};
  data.window.reset();
}

// The window may be gone already (its tray ended and took it along): the X errors of
// taking it down are expected then, and trapped, since an untrapped one ends the process.
void forget_icon_window(TrayWindowData& data) {
  gdk_x11_display_error_trap_push(data.display);
  destroy_icon_window(data);
  gdk_x11_display_error_trap_pop_ignored(data.display);
}

// GTK destroys the window itself when the X server destroyed it under it (a tray that
// ended took it along): the record lets go of it without destroying it again.
void on_icon_window_destroyed(GtkWidget*, gpointer user_data) {
  auto& data = *static_cast<TrayWindowData*>(user_data);
  static_cast<void>(data.window.release());
  data.leave_check.stop();
  data.pointer = {};
}

// The tray let go of the window (it ended and the window fell back to the root): drop it and
// wait for the next tray.
gboolean on_unembedded(GtkWidget*, GdkEvent*, gpointer user_data) {
  forget_icon_window(*static_cast<TrayWindowData*>(user_data));
  return TRUE;
}

void on_embedded(GtkPlug* plug, gpointer) { gtk_widget_show(GTK_WIDGET(plug)); }

// A tray gives its icons its own thickness and takes their length from what they ask (the
// plug's size request reaches the tray's socket): the icon asks for a square of the thickness
// it was given, which is the tray's icon size.
void on_size_allocate(GtkWidget* plug, GdkRectangle* allocation, gpointer user_data) {
  const auto& data = *static_cast<const TrayWindowData*>(user_data);
  const int side = data.vertical_tray ? allocation->width : allocation->height;
  int width = 0;
  int height = 0;
  gtk_widget_get_size_request(plug, &width, &height);
  if (side > 1 && (width != side || height != side)) gtk_widget_set_size_request(plug, side, side);
}

IconWindow make_icon_window(TrayWindowData& data, Window manager) {
  GtkWidget* plug = gtk_plug_new(0);
  if (GdkVisual* visual = tray_visual(data, manager)) gtk_widget_set_visual(plug, visual);
  data.vertical_tray = tray_is_vertical(data, manager);
  // Until the tray has given it a place; a tray hides an icon that asks for nothing.
  gtk_widget_set_size_request(plug, first_icon_side, first_icon_side);
  g_signal_connect(plug, "size-allocate", G_CALLBACK(on_size_allocate), &data);
  gtk_widget_set_app_paintable(plug, TRUE);
  gtk_widget_add_events(plug, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                  GDK_BUTTON_RELEASE_MASK);
  if (data.tooltip) gtk_widget_set_tooltip_text(plug, data.tooltip->c_str());
  if (data.title) gtk_window_set_title(GTK_WINDOW(plug), data.title->c_str());
  g_signal_connect(plug, "draw", G_CALLBACK(on_draw), &data);
  g_signal_connect(plug, "motion-notify-event", G_CALLBACK(on_motion), &data);
  g_signal_connect(plug, "button-press-event", G_CALLBACK(on_button), &data);
  g_signal_connect(plug, "button-release-event", G_CALLBACK(on_button), &data);
  g_signal_connect(plug, "delete-event", G_CALLBACK(on_unembedded), &data);
  g_signal_connect(plug, "embedded", G_CALLBACK(on_embedded), nullptr);
  g_signal_connect(plug, "destroy", G_CALLBACK(on_icon_window_destroyed), &data);
  gtk_widget_realize(plug);
  show_tray_through(plug);
  return IconWindow(plug);
}

void send_dock_request(const TrayWindowData& data) {
  XClientMessageEvent request{};
  request.type = ClientMessage;
  request.window = data.manager;
  request.message_type = atom(data, "_NET_SYSTEM_TRAY_OPCODE");
  request.format = 32;
  request.data.l[0] = CurrentTime;
  request.data.l[1] = system_tray_request_dock;
  request.data.l[2] = long(gtk_plug_get_id(GTK_PLUG(data.window.get())));
  gdk_x11_display_error_trap_push(data.display);
  XSendEvent(xdisplay(data), data.manager, False, NoEventMask,
             reinterpret_cast<XEvent*>(&request));
  gdk_x11_display_error_trap_pop_ignored(data.display);
}

// Finds the running tray, if any, and watches it so that its end is noticed.
Window watch_tray_manager(const TrayWindowData& data) {
  Display* display = xdisplay(data);
  gdk_x11_display_error_trap_push(data.display);
  const Window manager = XGetSelectionOwner(display, data.tray_selection);
  if (manager != None) XSelectInput(display, manager, StructureNotifyMask);
  // A tray that ended just now counts as none.
  const bool failed = gdk_x11_display_error_trap_pop(data.display) != 0;
  return failed ? None : manager;
}

PublishedItem publish_item(TrayWindowData& data) {
  ItemFields fields{data.tray_id, data.title, data.tooltip, data.icon, data.popup_menu,
                    [&data](MouseButton button, Position at) { on_item_click(data, button, at); }};
  return publish_item(data.bus.get(), std::move(fields), data.internal_id);
}

// Puts the icon into the running tray with the stored image, tooltip and menu: as an item of
// the StatusNotifierWatcher when one runs, otherwise docked into the XEmbed tray. A hidden
// icon and an icon without a tray wait.
void add_notify_icon(TrayWindowData& data) {
  forget_icon_window(data);
  data.item.reset();
  if (!data.visible) return;
  if (!data.watcher_owner.empty() && (data.item = publish_item(data))) return;
  data.manager = watch_tray_manager(data);
  if (data.manager == None) return;
  data.window = make_icon_window(data, data.manager);
  send_dock_request(data);
}

void delete_notify_icon(TrayWindowData& data) {
  data.item.reset();
  if (!data.window) return;
  gdk_x11_display_error_trap_push(data.display);
  destroy_icon_window(data);
  if (gdk_x11_display_error_trap_pop(data.display) != 0) {
    std::fputs("Error removing system tray icon\n", stderr);
  }
}

Window icon_window_xid(const TrayWindowData& data) {
  return GDK_WINDOW_XID(gtk_widget_get_window(data.window.get()));
}

GdkFilterReturn on_x_event(GdkXEvent* native, GdkEvent*, gpointer user_data) {
  auto& data = *static_cast<TrayWindowData*>(user_data);
  const auto* event = static_cast<XEvent*>(native);
  // A tray took the selection: it started, or restarted after a crash.
  if (event->type == ClientMessage && event->xclient.message_type == atom(data, "MANAGER") &&
      Atom(event->xclient.data.l[1]) == data.tray_selection && !data.item) {
    delete_notify_icon(data);
    add_notify_icon(data);
  } else if (event->type == DestroyNotify && data.manager != None &&
             event->xdestroywindow.window == data.manager) {
    data.manager = None;
    forget_icon_window(data);
  } else if (event->type == DestroyNotify && data.window &&
             event->xdestroywindow.window == icon_window_xid(data)) {
    // A tray that ended without letting go of the window took it along. Taken down here,
    // before the toolkit hears of it: its own clean-up of a vanished window is not trapped.
    forget_icon_window(data);
  }
  return GDK_FILTER_CONTINUE;
}

// Trays announce themselves with a client message to the root window's structure listeners.
void listen_for_tray_managers(GdkDisplay* display) {
  GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
  gdk_window_set_events(root, GdkEventMask(gdk_window_get_events(root) | GDK_STRUCTURE_MASK));
}

// A watcher that starts (or restarts under a new name) takes the icon over from the XEmbed
// tray; one that ends hands it back.
void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer user_data) {
  auto& data = *static_cast<TrayWindowData*>(user_data);
  if (data.watcher_owner == owner) return;
  data.watcher_owner = owner;
  add_notify_icon(data);
}

void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer user_data) {
  auto& data = *static_cast<TrayWindowData*>(user_data);
  if (data.watcher_owner.empty()) return;
  data.watcher_owner.clear();
  add_notify_icon(data);
}

// Without a session bus there is only the XEmbed tray. The watcher's owner is read at once, so
// that an icon meant for the watcher does not first dock into the XEmbed tray.
void follow_status_notifier_watcher(TrayWindowData& data) {
  data.bus.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!data.bus) return;
  GVariant* owner = g_dbus_connection_call_sync(
      data.bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetNameOwner", g_variant_new("(s)", status_notifier_watcher), G_VARIANT_TYPE("(s)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (owner) {
    const gchar* name = nullptr;
    g_variant_get(owner, "(&s)", &name);
    data.watcher_owner = name;
    g_variant_unref(owner);
  }
  data.watcher_watch = std::make_unique<WatcherWatch>(data.bus.get(), on_watcher_appeared,
                                                      on_watcher_vanished, &data);
}

void queue_redraw(TrayWindowData& data) {
  if (data.window) gtk_widget_queue_draw(data.window.get());
}

void announce_change(TrayWindowData& data, ItemChange change) {
  if (data.item) announce(*data.item, change);
}

}  // namespace

ContextMenu::ContextMenu(GtkMenu* menu) : menu_(GTK_MENU(g_object_ref_sink(menu))) {}

ContextMenu::ContextMenu(ContextMenu&& other) noexcept
    : menu_(std::exchange(other.menu_, nullptr)) {}

ContextMenu& ContextMenu::operator=(ContextMenu&& other) noexcept {
  std::swap(menu_, other.menu_);
  return *this;
}

ContextMenu::~ContextMenu() {
  if (!menu_) return;
  gtk_widget_destroy(GTK_WIDGET(menu_));
  g_object_unref(menu_);
}

std::string to_string(const TrayIconError& error) {
  switch (error.kind) {
    case TrayIconError::Kind::NotMainThread: return "not on the main thread";
    case TrayIconError::Kind::OsError: return error.os_message;
  }
  return error.os_message;
}

void DropIconWindow::operator()(TrayWindowData* data) const {
  data->watcher_watch.reset();
  delete_notify_icon(*data);
  // The menu goes with the handle; a delivery still running must not reach for it.
  data->popup_menu = nullptr;
  if (data->deliveries > 0) {
    data->dropped = true;
  } else {
    std::default_delete<TrayWindowData>()(data);
  }
}

std::expected<TrayIcon, TrayIconError> create_tray_window(TrayIconConfig config) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) {
    return std::unexpected(TrayIconError{TrayIconError::Kind::OsError, "no X11 display"});
  }
  // Adopted by the dropper, which takes the icon out of the tray before freeing the record.
  auto data = std::unique_ptr<TrayWindowData, DropIconWindow>(
      std::make_unique<TrayWindowData>().release());
  data->popup_menu = config.menu ? config.menu->menu() : nullptr;
  data->tray_id = std::move(config.id);
  data->tooltip = config.tooltip.transform(clip_tooltip);
  data->icon = std::move(config.icon);
  data->internal_id = next_internal_id.fetch_add(1);
  data->menu_switches = {config.menu_on_left_click, config.menu_on_right_click};
  data->title = std::move(config.title);
  data->display = display;
  const int screen = gdk_x11_screen_get_screen_number(gdk_display_get_default_screen(display));
  data->tray_selection = atom(*data, ("_NET_SYSTEM_TRAY_S" + std::to_string(screen)).c_str());
  listen_for_tray_managers(display);
  data->manager_watch = std::make_unique<XEventFilter>(on_x_event, data.get());
  follow_status_notifier_watcher(*data);
  add_notify_icon(*data);
  const std::uint32_t internal_id = data->internal_id;
  return TrayIcon{std::move(config.menu), std::move(data), internal_id};
}

void set_notify_icon_image(TrayIcon& icon, std::optional<SharedIcon> image) {
  icon.window->icon = std::move(image);
  queue_redraw(*icon.window);
  announce_change(*icon.window, ItemChange::Icon);
}

void set_tray_menu(TrayIcon& icon, std::optional<ContextMenu> menu) {
  icon.window->popup_menu = menu ? menu->menu() : nullptr;
  icon.menu = std::move(menu);
  announce_change(*icon.window, ItemChange::Menu);
}

void set_tray_tooltip(TrayIcon& icon, std::optional<std::string> tooltip) {
  auto& data = *icon.window;
  data.tooltip = tooltip.transform(clip_tooltip);
  if (data.window) {
    gtk_widget_set_tooltip_text(data.window.get(), data.tooltip ? data.tooltip->c_str() : nullptr);
  }
  announce_change(data, ItemChange::ToolTip);
  announce_change(data, ItemChange::Title);  // the title falls back to the tooltip
}

void set_tray_title(TrayIcon& icon, std::optional<std::string> title) {
  auto& data = *icon.window;
  data.title = std::move(title);
  if (data.window) {
    gtk_window_set_title(GTK_WINDOW(data.window.get()), data.title ? data.title->c_str() : "");
  }
  announce_change(data, ItemChange::Title);
}

void set_tray_visible(TrayIcon& icon, bool visible) {
  auto& data = *icon.window;
  if (data.visible == visible) return;
  data.visible = visible;
  if (visible) {
    add_notify_icon(data);
  } else {
    forget_icon_window(data);
    data.item.reset();
  }
}

void set_show_menu_on_left_click(TrayIcon& icon, bool on) {
  icon.window->menu_switches.on_left_click = on;
}

void set_show_menu_on_right_click(TrayIcon& icon, bool on) {
  icon.window->menu_switches.on_right_click = on;
}

std::optional<Rect> notify_icon_rect(const TrayIcon& icon) {
  return window_rect(icon.window->window.get());
}

}  // namespace notify_icon
