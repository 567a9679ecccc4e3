#pragma once
// Whether a dead content process is simply reloaded: at most two automatic
// reloads within any 60 seconds, over all windows together, so a page that
// kills its process every time ends on the recovery page instead of looping.
#include <chrono>
#include <vector>

namespace orbitdesk {

class ReloadLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // True, and the attempt is recorded, when fewer than two recorded attempts
  // are younger than 60 whole seconds at `now`; a refusal records nothing.
  bool try_begin(Clock::time_point now);

  std::size_t recent_attempts() const { return recovery_attempts_.size(); }

 private:
  std::vector<Clock::time_point> recovery_attempts_;
};

// The GUI thread's own limiter at the current instant.
bool try_begin_recovery();

}  // namespace orbitdesk
