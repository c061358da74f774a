/*
 * Support for the desktop tests, meant to run on the thread of GLib's default main context. Waits
 * pump that context instead of blocking, so D-Bus replies, GTK drawing and the code under test in
 * this same process keep running while a condition is polled. Input goes through the xdotool
 * program. Screen and window checks go through GDK and Xlib on GDK's X display. The tray host and
 * the StatusNotifierWatcher are outside processes. Each start or stop waits until the X selection
 * or bus name they own appears or vanishes.
 */
#include "desktop_support.hpp"

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

// Before the X headers, whose macros clash with its names.
#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xutil.h>

namespace desktop {

void init_gtk() {
  // The static makes gtk_init_check run once per process. Every later call reuses its result, and
  // each call still fails the calling test when there is no display.
  static const bool ready = gtk_init_check(nullptr, nullptr);
  ASSERT_TRUE(ready) << "no display";
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // done() is checked before the deadline, so a condition that already holds returns true even
  // with a zero timeout.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // This is a non-blocking iteration. When nothing was dispatched, the loop sleeps 2 ms so
    // polling doesn't spin.
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(2ms);
  }
  return true;
}

void pump_for(std::chrono::milliseconds duration) {
  // done never holds, so this runs the loop for the whole duration.
  pump_until([] { return false; }, duration);
}

void xdotool(const std::vector<std::string>& args) {
  // The argv entries point into the strings of args, and the array ends with nullptr as
  // g_spawn_sync requires.
  std::vector<gchar*> argv{const_cast<gchar*>("xdotool")};
  for (const auto& arg : args) argv.push_back(const_cast<gchar*>(arg.c_str()));
  argv.push_back(nullptr);
  gint status = 0;
  GError* error = nullptr;
  const bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                nullptr, nullptr, nullptr, &status, &error);
  ASSERT_TRUE(ran) << (error ? error->message : "xdotool");
  // The exit status must be 0. args.front() names the subcommand in the message, so args must not
  // be empty.
  ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr)) << "xdotool " << args.front();
}

// Without xdotool's own waiting, which hangs when the pointer is there already.
void move_pointer(notify_icon::Position to) {
  xdotool({"mousemove", std::to_string(int(to.x)), std::to_string(int(to.y))});
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  // Polls GDK's pointer position until it equals the same int-truncated point given to xdotool.
  EXPECT_TRUE(pump_until([&] {
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return x == int(to.x) && y == int(to.y);
  })) << "the pointer did not arrive";
}

notify_icon::Position centre_of(const notify_icon::Rect& rect) {
  // Halves are integer: a rect at x 10 with width 33 gives x 26.
  return {rect.position.x + int(rect.size.width / 2), rect.position.y + int(rect.size.height / 2)};
}

Rgb screen_pixel(notify_icon::Position at) {
  GdkWindow* root = gdk_get_default_root_window();
  // Captures a 1×1 pixbuf of the root window. When capture fails the result is a black Rgb{}.
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, int(at.x), int(at.y), 1, 1);
  if (!shot) return {};
  const guchar* pixel = gdk_pixbuf_get_pixels(shot);
  const Rgb rgb{pixel[0], pixel[1], pixel[2]};
  g_object_unref(shot);
  return rgb;
}

// Tolerant bounds: (230, 40, 20) counts as red, while (255, 128, 0) does not.
bool looks_red(Rgb pixel) { return pixel.red > 200 && pixel.green < 60 && pixel.blue < 60; }

std::vector<std::uint8_t> red_square(std::uint32_t side) {
  std::vector<std::uint8_t> rgba;
  // side × side pixels of four bytes each, so side 32 gives 4096 bytes.
  for (std::uint32_t i = 0; i < side * side; ++i) rgba.insert(rgba.end(), {255, 0, 0, 255});
  return rgba;
}

namespace {

// Searches depth-first and returns the first non-empty label text, checking a widget before its
// children.
std::optional<std::string> label_text(GtkWidget* widget) {
  if (GTK_IS_LABEL(widget)) {
    const std::string text = gtk_label_get_text(GTK_LABEL(widget));
    if (!text.empty()) return text;
  }
  if (!GTK_IS_CONTAINER(widget)) return std::nullopt;
  // The returned list is owned here. g_list_free releases only the list, not the widgets.
  std::unique_ptr<GList, decltype(&g_list_free)> children(
      gtk_container_get_children(GTK_CONTAINER(widget)), g_list_free);
  for (GList* child = children.get(); child; child = child->next) {
    if (auto text = label_text(GTK_WIDGET(child->data))) return text;
  }
  return std::nullopt;
}

Display* xdisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

// Searches the X window tree depth-first from parent for a window whose WM name equals name. The
// result is the first match, or 0.
unsigned long find_below(Window parent, const std::string& name) {
  char* window_name = nullptr;
  if (XFetchName(xdisplay(), parent, &window_name) && window_name) {
    const bool match = name == window_name;
    XFree(window_name);
    if (match) return parent;
  }
  Window root = 0;
  Window up = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(xdisplay(), parent, &root, &up, &children, &count)) return 0;
  unsigned long found = 0;
  // The loop stops at the first match. The children array is freed afterwards either way.
  for (unsigned i = 0; i < count && !found; ++i) found = find_below(children[i], name);
  if (children) XFree(children);
  return found;
}

Window parent_of(Window window) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  // A failed query returns 0, which ends the upward walk in top_level_class.
  if (!XQueryTree(xdisplay(), window, &root, &parent, &children, &count)) return 0;
  if (children) XFree(children);
  return parent;
}

Atom tray_selection() {
  // The tray host holds this selection, so its owner tells whether a tray runs.
  return gdk_x11_get_xatom_by_name("_NET_SYSTEM_TRAY_S0");
}

}  // namespace

std::optional<std::string> shown_tooltip() {
  std::unique_ptr<GList, decltype(&g_list_free)> windows(gtk_window_list_toplevels(),
                                                         g_list_free);
  for (GList* item = windows.get(); item; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    // A tooltip window that exists but is unmapped doesn't count.
    if (gtk_window_get_type_hint(window) == GDK_WINDOW_TYPE_HINT_TOOLTIP &&
        gtk_widget_get_mapped(GTK_WIDGET(window))) {
      return label_text(GTK_WIDGET(window));
    }
  }
  return std::nullopt;
}

unsigned long find_window_named(const std::string& name) {
  return find_below(DefaultRootWindow(xdisplay()), name);
}

std::string top_level_class(unsigned long window) {
  const Window root = DefaultRootWindow(xdisplay());
  std::string outermost;
  // Walks from window up to, but not including, the root, skipping windows without a class hint.
  // Each hint found overwrites outermost, so the one nearest the root wins.
  for (Window at = window; at && at != root; at = parent_of(at)) {
    XClassHint hint{};
    if (!XGetClassHint(xdisplay(), at, &hint)) continue;
    if (hint.res_class) outermost = hint.res_class;
    XFree(hint.res_name);
    XFree(hint.res_class);
  }
  return outermost;
}

bool tray_running() { return XGetSelectionOwner(xdisplay(), tray_selection()) != None; }

bool stop_tray(GPid pid) {
  // Returns whether the selection was released within the default 5 s. The process itself isn't
  // reaped here.
  kill(pid, SIGTERM);
  return pump_until([] { return !tray_running(); });
}

GPid start_tray() {
  const std::string script = PINLET_SOURCE_DIR "/scripts/test-desktop-tray";
  gchar* argv[] = {const_cast<gchar*>(script.c_str()), nullptr};
  gchar* pid = nullptr;
  gint status = 0;
  GError* error = nullptr;
  // The script runs to completion and its stdout is parsed as the pid, so it must return once the
  // tray is up.
  const bool ran = g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &pid,
                                nullptr, &status, &error);
  EXPECT_TRUE(ran && g_spawn_check_wait_status(status, nullptr))
      << (error ? error->message : "the tray did not start");
  // Missing or non-numeric output gives 0.
  const GPid started = pid ? GPid(std::atoi(pid)) : 0;
  g_free(pid);
  EXPECT_TRUE(pump_until(tray_running, 10s)) << "the tray did not start";
  return started;
}

GPid desktop_tray_pid() {
  // Reads <PINLET_TEST_DESKTOP>/tray-host.pid. Returns 0 when the variable is unset or the file
  // can't be read.
  const char* desktop = std::getenv("PINLET_TEST_DESKTOP");
  gchar* pid = nullptr;
  if (!desktop || !g_file_get_contents((std::string(desktop) + "/tray-host.pid").c_str(), &pid,
                                       nullptr, nullptr)) {
    return 0;
  }
  const GPid read = GPid(std::atoi(pid));
  g_free(pid);
  return read;
}

namespace {

constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";

GDBusConnection* session_bus() {
  // One connection, made on first use, is shared by every bus call.
  static GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  return bus;
}

bool watcher_running() {
  GVariant* owns = bus_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus", "NameHasOwner",
                            g_variant_new("(s)", watcher_name));
  if (!owns) return false;
  gboolean running = FALSE;
  g_variant_get(owns, "(b)", &running);
  g_variant_unref(owns);
  return running;
}

}  // namespace

GPid start_watcher() {
  const std::string script = PINLET_SOURCE_DIR "/tests/desktop/status_notifier_watcher.py";
  gchar* argv[] = {const_cast<gchar*>(script.c_str()), nullptr};
  GPid pid = 0;
  GError* error = nullptr;
  // The script keeps running, so it is spawned without waiting and its output discarded. Then the
  // loop waits up to 20 s for its bus name.
  const bool started = g_spawn_async(nullptr, argv, nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr,
                                     nullptr, &pid, &error);
  EXPECT_TRUE(started) << (error ? error->message : "the watcher");
  EXPECT_TRUE(pump_until(watcher_running, 20s)) << "the watcher did not start";
  return pid;
}

void stop_watcher(GPid pid) {
  kill(pid, SIGTERM);
  EXPECT_TRUE(pump_until([] { return !watcher_running(); })) << "the watcher did not end";
  // The pid is closed only after the bus name is gone.
  g_spawn_close_pid(pid);
}

GVariant* bus_call(const char* destination, const char* path, const char* interface,
                   const char* method, GVariant* parameters) {
  // The reply callback writes into this frame's Answer. The value is null when the call failed,
  // because call_finish returns null on error.
  struct Answer {
    bool came = false;
    GVariant* value = nullptr;
  } answer;
  g_dbus_connection_call(
      session_bus(), destination, path, interface, method, parameters, nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      [](GObject* bus, GAsyncResult* result, gpointer data) {
        auto& answer = *static_cast<Answer*>(data);
        answer.value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
        answer.came = true;
      },
      &answer);
  // The call's own timeout is 5000 ms, within the 10 s of pumping.
  pump_until([&] { return answer.came; }, 10s);
  return answer.value;
}

GVariant* bus_property(const char* destination, const char* path, const char* interface,
                       const char* name) {
  // Properties.Get replies "(v)". The inner value is unwrapped and owned by the caller.
  GVariant* answer = bus_call(destination, path, "org.freedesktop.DBus.Properties", "Get",
                              g_variant_new("(ss)", interface, name));
  if (!answer) return nullptr;
  GVariant* value = nullptr;
  g_variant_get(answer, "(v)", &value);
  g_variant_unref(answer);
  return value;
}

std::vector<std::string> registered_items() {
  GVariant* names = bus_property(watcher_name, "/StatusNotifierWatcher", watcher_name,
                                 "RegisteredStatusNotifierItems");
  std::vector<std::string> items;
  if (!names) return items;
  GVariantIter iter;
  g_variant_iter_init(&iter, names);
  const gchar* name = nullptr;
  while (g_variant_iter_next(&iter, "&s", &name)) items.emplace_back(name);
  g_variant_unref(names);
  return items;
}

}  // namespace desktop
