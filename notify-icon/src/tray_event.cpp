/*
 * A process-wide road, built on first use and guarded by a mutex, holds the handler and the queue.
 * Sent events reach the handler if one is installed; otherwise they wait until taken.
 */
#include "notify_icon/tray_event.hpp"

#include <mutex>
#include <utility>

namespace notify_icon {
namespace {

struct EventRoad {
  std::mutex mutex;
  TrayEventHandler handler;
  std::vector<TrayIconEvent> queue;
};

EventRoad& event_road() {
  static EventRoad road;
  return road;
}

}  // namespace

void send_tray_event(TrayIconEvent event) {
  auto& road = event_road();
  TrayEventHandler handler;
  {
    std::lock_guard lock(road.mutex);
    if (!road.handler) {
      road.queue.push_back(std::move(event));
      return;
    }
    // The copy keeps this handler alive for the call, even if another thread swaps it out
    // meanwhile.
    handler = road.handler;
  }
  // Called outside the lock so that the handler may send events or swap itself.
  handler(event);
}

void set_tray_event_handler(TrayEventHandler handler) {
  auto& road = event_road();
  std::lock_guard lock(road.mutex);
  road.handler = std::move(handler);
}

std::vector<TrayIconEvent> take_queued_tray_events() {
  auto& road = event_road();
  std::lock_guard lock(road.mutex);
  return std::exchange(road.queue, {});
}

}  // namespace notify_icon
