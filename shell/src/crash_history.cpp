/*
 * Drops crashes older than the span, records this one, and allows a reload while fewer than the
 * limit remain.
 */
#include "shell/crash_history.hpp"

namespace shell {

bool CrashHistory::reload_after_crash(Clock::time_point now) {
  while (!recent_.empty() && now - recent_.front() >= span) recent_.pop_front();
  recent_.push_back(now);
  return static_cast<int>(recent_.size()) < crash_limit;
}

}  // namespace shell
