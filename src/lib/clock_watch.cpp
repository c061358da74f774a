/*
 * Watches for the wall clock moving against elapsed time and calls one callback on the main loop.
 * Three sources feed it: a realtime timerfd cancelled when the clock is set, logind's resume
 * signal on the system bus, and a once-a-minute comparison. All of them go through the shared
 * ClockOffsetWatch. A report resets its baseline, so the next minute's comparison does not
 * announce the same jump again. The destructor tears the sources down in reverse.
 */
#include "lib/clock_watch.hpp"

#include <gio/gio.h>
#include <glib-unix.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace pinlet {

// The new lead replaces the old one even when the shift stays within tolerance, so drift is
// measured from sample to sample. For example, 10 s to 13 s moves by 3 s and reports, while 10 s
// to 11.5 s does not and becomes the new base.
bool ClockOffsetWatch::moved(std::chrono::microseconds lead) {
  const auto shift = lead - lead_;
  lead_ = lead;
  return std::chrono::abs(shift) > tolerance;
}

namespace {

constexpr guint comparison_interval_s = 60;
// The timer itself never expires: it is there to be cancelled when the clock is set.
constexpr std::time_t timer_distance_s = std::time_t{100} * 365 * 24 * 3600;

std::chrono::microseconds wall_clock_lead() {
  // Both GLib clocks are in microseconds, so their difference is the wall clock's lead directly.
  return std::chrono::microseconds(g_get_real_time() - g_get_monotonic_time());
}

bool arm_clock_set_timer(int fd) {
  itimerspec far{};
  // The expiry is an absolute time about a hundred years ahead.
  far.it_value.tv_sec = std::time(nullptr) + timer_distance_s;
  // TFD_TIMER_CANCEL_ON_SET makes a read fail with ECANCELED once the realtime clock is set
  // discontinuously.
  return ::timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &far, nullptr) == 0;
}

}  // namespace

struct ClockWatch::Impl {
  std::function<void()> changed;
  ClockOffsetWatch offset{wall_clock_lead()};
  int timer_fd = -1;
  guint timer_source = 0;
  guint comparison_source = 0;
  GCancellable* cancellable = g_cancellable_new();
  GDBusConnection* system_bus = nullptr;
  guint sleep_subscription = 0;

  // Whichever source tells, the comparison starts afresh from the clocks as they are now.
  void report() {
    // The return value is ignored. The call only re-bases the comparison to the clocks as they are
    // now.
    offset.moved(wall_clock_lead());
    changed();
  }

  void watch_clock_sets() {
    timer_fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    // If the timer cannot be created or armed, no source is added, and the resume signal and
    // minute comparison still run.
    if (timer_fd < 0 || !arm_clock_set_timer(timer_fd)) return;
    timer_source = g_unix_fd_add(timer_fd, G_IO_IN, on_timer, this);
  }

  static gboolean on_timer(int fd, GIOCondition, gpointer data) {
    std::uint64_t expirations = 0;
    // Only a failed read with ECANCELED counts as a set clock. A real expiry or any other error is
    // ignored.
    const bool set = ::read(fd, &expirations, sizeof expirations) < 0 && errno == ECANCELED;
    // The timer is re-armed on every wake so that the next clock set is caught as well.
    arm_clock_set_timer(fd);
    if (set) static_cast<Impl*>(data)->report();
    return G_SOURCE_CONTINUE;
  }

  // The cancellable lets the destructor abandon a bus lookup that has not finished yet.
  void watch_resumes() { g_bus_get(G_BUS_TYPE_SYSTEM, cancellable, on_system_bus, this); }

  static void on_system_bus(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (!bus) {  // no system bus here, or the watch has ended
      // A failed lookup leaves system_bus null, so the destructor has nothing to unsubscribe.
      g_error_free(error);
      return;
    }
    auto* impl = static_cast<Impl*>(data);
    // The system bus going away must not end the program, as it would by GLib's default.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    impl->system_bus = bus;
    impl->sleep_subscription = g_dbus_connection_signal_subscribe(
        bus, "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "/org/freedesktop/login1",
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_prepare_for_sleep, impl, nullptr);
  }

  static void on_prepare_for_sleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                   GVariant* parameters, gpointer data) {
    // Signals whose arguments are not a single boolean are ignored.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean going_to_sleep = TRUE;
    g_variant_get(parameters, "(b)", &going_to_sleep);
    // Only the signal's false form, sent on resume, reports. The one before sleep does nothing.
    if (!going_to_sleep) static_cast<Impl*>(data)->report();
  }

  void compare_every_minute() { comparison_source = g_timeout_add_seconds(comparison_interval_s, on_minute, this); }

  static gboolean on_minute(gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    // Unlike report, this calls changed only when the lead moved beyond the tolerance.
    if (impl->offset.moved(wall_clock_lead())) impl->changed();
    return G_SOURCE_CONTINUE;
  }
};

// changed is stored before any source is added, and sources fire only from the main loop later.
ClockWatch::ClockWatch(std::function<void()> changed) : impl_(std::make_unique<Impl>()) {
  impl_->changed = std::move(changed);
  impl_->watch_clock_sets();
  impl_->watch_resumes();
  impl_->compare_every_minute();
}

// Cancelling first stops a bus lookup still in flight. The sources are removed before the
// descriptor they watch is closed.
ClockWatch::~ClockWatch() {
  g_cancellable_cancel(impl_->cancellable);
  g_object_unref(impl_->cancellable);
  if (impl_->system_bus) {
    g_dbus_connection_signal_unsubscribe(impl_->system_bus, impl_->sleep_subscription);
    g_object_unref(impl_->system_bus);
  }
  if (impl_->timer_source) g_source_remove(impl_->timer_source);
  if (impl_->timer_fd >= 0) ::close(impl_->timer_fd);
  if (impl_->comparison_source) g_source_remove(impl_->comparison_source);
}

}  // namespace pinlet
