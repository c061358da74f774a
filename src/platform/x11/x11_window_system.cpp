#include "platform/x11/x11_window_system.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>

namespace pinlet::platform {

namespace {

using Clock = std::chrono::steady_clock;

// How long a placement waits for the window manager, and how long an answer that differs
// from the request must stay unchanged to count as final.
constexpr auto answer_deadline = std::chrono::milliseconds(500);
constexpr auto answer_settled = std::chrono::milliseconds(60);
constexpr auto answer_poll = std::chrono::milliseconds(4);

constexpr std::int32_t x_coordinate_min = -32768;
constexpr std::int32_t x_coordinate_max = 32767;
constexpr std::int32_t x_size_max = 32767;

struct Native {
  GtkWindow* gtk_window;
  bool mapped;
  GdkDisplay* gdk_display;
  GdkWindow* gdk_window;
  Display* display;
  ::Window xid;
  ::Window root;
};

struct FrameExtents {
  std::int32_t left = 0, right = 0, top = 0, bottom = 0;
};

std::string x_error_text(Display* display, int code) {
  char message[256] = {};
  XGetErrorText(display, code, message, sizeof message);
  const std::string number = "(" + std::to_string(code) + ")";
  return message[0] != '\0' ? std::string(message) + " " + number : number;
}

// Catches the X errors of the requests made while it lives, so that a window that vanished
// gives an error text instead of GDK's fatal handler.
class ErrorTrap {
 public:
  explicit ErrorTrap(GdkDisplay* display) : display_(display) { gdk_x11_display_error_trap_push(display_); }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  ~ErrorTrap() {
    if (!finished_) gdk_x11_display_error_trap_pop_ignored(display_);
  }
  int finish() {
    finished_ = true;
    return gdk_x11_display_error_trap_pop(display_);
  }

 private:
  GdkDisplay* display_;
  bool finished_ = false;
};

// Runs Xlib queries under an error trap: an X error gives its text, a query that reports
// failure without one gives `what`.
template <class Query>
auto trapped(const Native& native, const char* what, Query&& query)
    -> PlatformResult<typename std::invoke_result_t<Query>::value_type> {
  ErrorTrap trap(native.gdk_display);
  auto value = query();
  if (const int code = trap.finish(); code != 0) return std::unexpected(x_error_text(native.display, code));
  if (!value) return std::unexpected(std::string(what) + " 失败");
  return *value;
}

struct XFreeDeleter {
  void operator()(void* data) const {
    if (data != nullptr) XFree(data);
  }
};

// A CARDINAL[] property; empty when it is absent or of another form. GDK keeps the atoms it
// interned, so a name costs a round trip to the server only the first time.
std::vector<long> cardinal_property(GdkDisplay* gdk_display, ::Window window, const char* name) {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* raw = nullptr;
  const Atom atom = gdk_x11_get_xatom_by_name_for_display(gdk_display, name);
  if (XGetWindowProperty(display, window, atom, 0, 4096, False, XA_CARDINAL, &type, &format, &count, &remaining,
                         &raw) != Success) {
    return {};
  }
  std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
  if (type != XA_CARDINAL || format != 32 || data == nullptr) return {};
  const auto* values = reinterpret_cast<const long*>(data.get());  // format 32 arrives as long
  return {values, values + count};
}

// GDK's integer window scale: GTK's sizes and positions are physical pixels divided by it.
int gdk_scale(GdkWindow* window) { return std::max(gdk_window_get_scale_factor(window), 1); }

std::int32_t to_i32(long value) { return saturate_i32(static_cast<std::int64_t>(value)); }

Rect rect_at(long x, long y, long width, long height) {
  return {to_i32(x), to_i32(y), saturate_i32(std::int64_t{x} + width), saturate_i32(std::int64_t{y} + height)};
}

FrameExtents frame_extents(const Native& native) {
  if (!native.mapped) return {};  // the window manager frames a window only while it is mapped
  const auto extents = cardinal_property(native.gdk_display, native.xid, "_NET_FRAME_EXTENTS");
  if (extents.size() < 4) return {};
  return {to_i32(extents[0]), to_i32(extents[1]), to_i32(extents[2]), to_i32(extents[3])};
}

// The client area on screen. An unmapped window reports where GTK will map it: GTK applies
// its own pending position and size then, not what the server holds meanwhile.
PlatformResult<Rect> query_client_area(const Native& native) {
  if (!native.mapped) {
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(native.gtk_window, &x, &y);
    gtk_window_get_size(native.gtk_window, &width, &height);
    const long scale = gdk_scale(native.gdk_window);
    return rect_at(x * scale, y * scale, width * scale, height * scale);
  }
  return trapped(native, "XGetGeometry", [&]() -> std::optional<Rect> {
    ::Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(native.display, native.xid, &root, &x, &y, &width, &height, &border, &depth) ||
        !XTranslateCoordinates(native.display, native.xid, native.root, 0, 0, &x, &y, &child)) {
      return std::nullopt;
    }
    return rect_at(x, y, width, height);
  });
}

PlatformResult<Rect> query_window_rect(const Native& native) {
  const auto client = query_client_area(native);
  if (!client) return client;
  const FrameExtents frame = frame_extents(native);
  return Rect{saturate_i32(std::int64_t{client->left} - frame.left), saturate_i32(std::int64_t{client->top} - frame.top),
              saturate_i32(std::int64_t{client->right} + frame.right),
              saturate_i32(std::int64_t{client->bottom} + frame.bottom)};
}

std::vector<Rect> randr_monitors(const Native& native) {
  int event_base = 0, error_base = 0;
  if (!XRRQueryExtension(native.display, &event_base, &error_base)) return {};
  int count = 0;
  std::unique_ptr<XRRMonitorInfo, decltype(&XRRFreeMonitors)> monitors(
      XRRGetMonitors(native.display, native.root, True, &count), &XRRFreeMonitors);
  std::vector<Rect> rects;
  for (int i = 0; monitors != nullptr && i < count; ++i) {
    const XRRMonitorInfo& m = monitors.get()[i];
    if (m.width > 0 && m.height > 0) rects.push_back(rect_at(m.x, m.y, m.width, m.height));
  }
  return rects;
}

// The work areas the desktop publishes: per monitor (_GTK_WORKAREAS_Dn) where present, else
// the one _NET_WORKAREA rectangle of the current desktop.
std::vector<Rect> published_work_areas(const Native& native) {
  const auto current = cardinal_property(native.gdk_display, native.root, "_NET_CURRENT_DESKTOP");
  const long desktop = current.empty() || current[0] < 0 ? 0 : current[0];
  const std::string per_monitor = "_GTK_WORKAREAS_D" + std::to_string(desktop);
  auto values = cardinal_property(native.gdk_display, native.root, per_monitor.c_str());
  if (values.size() < 4) {
    const auto all = cardinal_property(native.gdk_display, native.root, "_NET_WORKAREA");
    const std::size_t wanted = static_cast<std::size_t>(desktop) * 4;
    const std::size_t first = wanted + 4 <= all.size() ? wanted : 0;
    values.assign(all.begin() + static_cast<std::ptrdiff_t>(std::min(first, all.size())),
                  all.begin() + static_cast<std::ptrdiff_t>(std::min(first + 4, all.size())));
  }
  std::vector<Rect> rects;
  for (std::size_t i = 0; i + 4 <= values.size(); i += 4) {
    rects.push_back(rect_at(values[i], values[i + 1], values[i + 2], values[i + 3]));
  }
  return rects;
}

Rect work_area_of(const Native& native, const Rect& monitor) {
  Rect best = monitor;
  std::int64_t best_area = -1;
  for (const Rect& area : published_work_areas(native)) {
    const Rect common = intersection(area, monitor);
    if (common.width() * common.height() > best_area) {
      best = common;
      best_area = common.width() * common.height();
    }
  }
  return best;
}

PlatformResult<Rect> screen_rect(const Native& native) {
  return trapped(native, "XGetGeometry", [&]() -> std::optional<Rect> {
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(native.display, native.root, &root, &x, &y, &width, &height, &border, &depth)) {
      return std::nullopt;
    }
    return rect_at(0, 0, width, height);
  });
}

Rect saturated_size(const Rect& outer, const FrameExtents& frame) {
  const auto client_size = [](std::int64_t outer_size, std::int64_t frame_size) {
    return std::clamp<std::int64_t>(outer_size - frame_size, 1, x_size_max);
  };
  return rect_at(0, 0, client_size(outer.width(), std::int64_t{frame.left} + frame.right),
                 client_size(outer.height(), std::int64_t{frame.top} + frame.bottom));
}

}  // namespace

Rect fit_to_x11_limits(const Rect& outer) {
  const std::int32_t left = std::clamp(outer.left, x_coordinate_min, x_coordinate_max);
  const std::int32_t top = std::clamp(outer.top, x_coordinate_min, x_coordinate_max);
  const std::int64_t width = std::clamp<std::int64_t>(outer.width(), 1, x_size_max);
  const std::int64_t height = std::clamp<std::int64_t>(outer.height(), 1, x_size_max);
  return rect_at(left, top, width, height);
}

X11WindowSystem::X11WindowSystem(GtkWindow* window)
    : window_(GTK_WINDOW(g_object_ref(window)), [](GtkWindow* w) { g_object_unref(w); }) {}

PlatformResult<X11WindowSystem> X11WindowSystem::open(GtkWindow* window) {
  if (window == nullptr) return std::unexpected(std::string("窗口不存在"));
  if (!GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)))) {
    return std::unexpected(std::string("窗口系统不是 X11"));
  }
  gtk_widget_realize(GTK_WIDGET(window));
  if (gtk_widget_get_window(GTK_WIDGET(window)) == nullptr) return std::unexpected(std::string("窗口尚未创建"));
  return X11WindowSystem(window);
}

namespace {
PlatformResult<Native> native_of(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window == nullptr) return std::unexpected(std::string("窗口已销毁"));
  GdkDisplay* gdk_display = gdk_window_get_display(gdk_window);
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
  return Native{window,  gtk_widget_get_mapped(GTK_WIDGET(window)) != FALSE, gdk_display, gdk_window, display,
                GDK_WINDOW_XID(gdk_window), DefaultRootWindow(display)};
}

// Polls the server until the window stands where it was asked to, or the window manager's
// different answer has settled, or the deadline passes.
void await_answer(const Native& native, const Rect& before, const Rect& requested) {
  const auto deadline = Clock::now() + answer_deadline;
  std::optional<Rect> last;
  auto last_change = Clock::now();
  while (Clock::now() < deadline) {
    const auto now_at = query_window_rect(native);
    if (!now_at || *now_at == requested) return;
    if (*now_at != last) {
      last = *now_at;
      last_change = Clock::now();
    } else if (*now_at != before && Clock::now() - last_change >= answer_settled) {
      return;
    }
    std::this_thread::sleep_for(answer_poll);
  }
}

bool viewable(const Native& native) {
  ErrorTrap trap(native.gdk_display);
  XWindowAttributes attributes{};
  const bool read = XGetWindowAttributes(native.display, native.xid, &attributes) != 0;
  return trap.finish() == 0 && read && attributes.map_state == IsViewable;
}

// A placement by the program is not held to the window's minimum size, as on the platform the
// program came from: the strip is far narrower than the expanded panel's minimum. The window
// manager enforces the size hints on every request, so they are lowered to the size placed.
void allow_size(const Native& native, const Rect& client) {
  XSizeHints hints{};
  long supplied = 0;
  if (!XGetWMNormalHints(native.display, native.xid, &hints, &supplied) || !(hints.flags & PMinSize)) return;
  const auto width = static_cast<int>(client.width());
  const auto height = static_cast<int>(client.height());
  if (hints.min_width <= width && hints.min_height <= height) return;
  hints.min_width = std::min(hints.min_width, width);
  hints.min_height = std::min(hints.min_height, height);
  XSetWMNormalHints(native.display, native.xid, &hints);
}

// GTK counts a window as mapped as soon as it asks for it; the window manager then frames and
// places it. Geometry read or set before it has done so is undone by it.
void await_managed(const Native& native) {
  const auto deadline = Clock::now() + answer_deadline;
  while (native.mapped && !viewable(native) && Clock::now() < deadline) std::this_thread::sleep_for(answer_poll);
}
}  // namespace

PlatformResult<Rect> X11WindowSystem::window_rect() {
  const auto native = native_of(gtk_window());
  if (!native) return std::unexpected(native.error());
  return query_window_rect(*native);
}

PlatformResult<Rect> X11WindowSystem::client_rect() {
  const auto native = native_of(gtk_window());
  if (!native) return std::unexpected(native.error());
  const auto client = query_client_area(*native);
  if (!client) return client;
  return rect_at(0, 0, client->width(), client->height());
}

PlatformResult<Point> X11WindowSystem::client_origin() {
  const auto native = native_of(gtk_window());
  if (!native) return std::unexpected(native.error());
  const auto client = query_client_area(*native);
  if (!client) return std::unexpected(client.error());
  return Point{client->left, client->top};
}

PlatformResult<Point> X11WindowSystem::cursor() {
  const auto native = native_of(gtk_window());
  if (!native) return std::unexpected(native.error());
  return trapped(*native, "XQueryPointer", [&]() -> std::optional<Point> {
    ::Window root = 0, child = 0;
    int x = 0, y = 0, window_x = 0, window_y = 0;
    unsigned mask = 0;
    if (!XQueryPointer(native->display, native->root, &root, &child, &x, &y, &window_x, &window_y, &mask)) {
      return std::nullopt;
    }
    return Point{x, y};
  });
}

PlatformResult<MonitorInfo> X11WindowSystem::nearest_monitor() {
  const auto native = native_of(gtk_window());
  if (!native) return std::unexpected(native.error());
  const auto outer = query_window_rect(*native);
  if (!outer) return std::unexpected(outer.error());
  auto monitors = randr_monitors(*native);
  if (monitors.empty()) {
    const auto screen = screen_rect(*native);
    if (!screen) return std::unexpected(screen.error());
    monitors.push_back(*screen);
  }
  const Rect& monitor = monitors[nearest_monitor_index(monitors, *outer)];
  return usable_monitor({monitor, work_area_of(*native, monitor)});
}

std::uint32_t X11WindowSystem::dpi() {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(gtk_window()));
  if (gdk_window == nullptr) return 0;
  return base_dpi * static_cast<std::uint32_t>(gdk_scale(gdk_window));
}

PlatformResult<void> X11WindowSystem::place(const Placement& placement) {
  const auto native = native_of(gtk_window());
  if (!native) return std::unexpected(native.error());
  await_managed(*native);
  const auto before = query_window_rect(*native);
  if (!before) return std::unexpected(before.error());

  const Rect outer = fit_to_x11_limits(placement.outer);
  const Rect client = saturated_size(outer, frame_extents(*native));
  gtk_window_set_keep_above(gtk_window(), placement.topmost);
  if (!gtk_widget_get_mapped(GTK_WIDGET(gtk_window()))) {
    // GTK applies its own idea of position and size when it maps the window: tell it ours.
    const int scale = gdk_scale(native->gdk_window);
    gtk_window_move(gtk_window(), outer.left / scale, outer.top / scale);
    gtk_window_resize(gtk_window(), static_cast<int>(client.width() / scale),
                      static_cast<int>(client.height() / scale));
  }
  ErrorTrap trap(native->gdk_display);
  allow_size(*native, client);
  // With the default north-west gravity the position is that of the frame's outer corner.
  XMoveResizeWindow(native->display, native->xid, outer.left, outer.top, static_cast<unsigned>(client.width()),
                    static_cast<unsigned>(client.height()));
  if (const int code = trap.finish(); code != 0) return std::unexpected(x_error_text(native->display, code));
  if (placement.show && !visible()) show();
  if (const auto now_native = native_of(gtk_window())) await_answer(*now_native, *before, outer);
  return {};
}

PlatformResult<void> X11WindowSystem::set_topmost(bool topmost) {
  gtk_window_set_keep_above(gtk_window(), topmost);
  return {};
}

void X11WindowSystem::show() {
  // A window mapped with focus-on-map off carries user time 0, which tells the window manager
  // not to give it the keyboard focus.
  const gboolean focus_on_map = gtk_window_get_focus_on_map(gtk_window());
  gtk_window_set_focus_on_map(gtk_window(), FALSE);
  gtk_widget_show(GTK_WIDGET(gtk_window()));
  gtk_window_set_focus_on_map(gtk_window(), focus_on_map);
  if (const auto native = native_of(gtk_window())) await_managed(*native);
}

void X11WindowSystem::hide() {
  const auto native = native_of(gtk_window());
  std::optional<Rect> outer;
  if (native && native->mapped) {
    if (const auto rect = query_window_rect(*native)) outer = *rect;
  }
  gtk_widget_hide(GTK_WIDGET(gtk_window()));
  // Unmapped, GTK reports, and maps the window again at, the position it last asked for
  // itself, not where the window manager or a placement put it since: hand it the real one.
  if (outer) {
    const int scale = gdk_scale(native->gdk_window);
    gtk_window_move(gtk_window(), outer->left / scale, outer->top / scale);
  }
}

void X11WindowSystem::restore() { gtk_window_deiconify(gtk_window()); }

bool X11WindowSystem::visible() { return gtk_widget_get_visible(GTK_WIDGET(gtk_window())); }

bool X11WindowSystem::iconic() {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(gtk_window()));
  return gdk_window != nullptr && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

}  // namespace pinlet::platform
