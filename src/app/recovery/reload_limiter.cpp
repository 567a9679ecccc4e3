/*
 * Limits recoveries with a sliding window: a call first drops expired attempts, then records the
 * new one if there is room.
 */
#include "app/recovery/reload_limiter.h"

#include <algorithm>

namespace orbitdesk {
namespace {

constexpr std::chrono::seconds attempt_lifetime{60};
constexpr std::size_t attempts_allowed = 2;

}  // namespace

bool ReloadLimiter::try_begin(Clock::time_point now) {
  std::erase_if(recovery_attempts_, [now](Clock::time_point attempt) {
    // Whole seconds, and never below zero should an instant lie ahead.
    auto age = std::max(std::chrono::duration_cast<std::chrono::seconds>(now - attempt), std::chrono::seconds(0));
    // With attempts at 0 s and 10 s, a call at 59.9 s sees an age of 59 and is refused; at 60 s
    // the first has expired.
    return age >= attempt_lifetime;
  });
  if (recovery_attempts_.size() >= attempts_allowed) return false;
  recovery_attempts_.push_back(now);
  return true;
}

bool try_begin_recovery() {
  thread_local ReloadLimiter limiter;
  return limiter.try_begin(ReloadLimiter::Clock::now());
}

}  // namespace orbitdesk
