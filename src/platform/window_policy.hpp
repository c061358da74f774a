#pragma once
// The window-policy state that the commands write and the watcher reads. Each field is an
// independent atomic cell, read and written with plain loads and stores; there is no lock.

#include <atomic>

namespace pinlet::platform {

struct WindowPolicyFlags {
  std::atomic<double> expanded_width{480.0};  // logical px, as the page last reported it
  std::atomic<bool> auto_collapse_enabled{true};
  std::atomic<bool> suspended{false};  // the page is in an interaction: no collapse, no strip correction
  std::atomic<bool> main_hidden{false};
  std::atomic<bool> topmost{true};  // every native placement of the main window follows it
};

static_assert(std::atomic<double>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

}  // namespace pinlet::platform
