/*
 * Checks the process-wide tray event path: events sent with no handler are queued, events sent
 * with a handler go to it, and draining the queue empties it.
 */
#include "notify_icon/tray_event.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace notify_icon {
namespace {

TEST(TrayEventRoad, QueuesWithoutAHandlerAndDeliversToOne) {
  // Drains anything queued by earlier tests, since the queue is shared across the process.
  take_queued_tray_events();
  send_tray_event(Enter{"a", {1, 2}, {}});
  send_tray_event(Move{"a", {3, 4}, {}});

  std::vector<TrayIconEvent> seen;
  set_tray_event_handler([&](const TrayIconEvent& event) { seen.push_back(event); });
  send_tray_event(Leave{"a", {3, 4}, {}});
  // Clears the handler so later sends queue again and the handler's captured vector is not used
  // after it is gone.
  set_tray_event_handler({});

  EXPECT_EQ(seen, (std::vector<TrayIconEvent>{Leave{"a", {3, 4}, {}}}));
  EXPECT_EQ(take_queued_tray_events(),
            (std::vector<TrayIconEvent>{Enter{"a", {1, 2}, {}}, Move{"a", {3, 4}, {}}}));
  EXPECT_TRUE(take_queued_tray_events().empty());
}

}  // namespace
}  // namespace notify_icon
