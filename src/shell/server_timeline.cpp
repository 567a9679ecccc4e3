#include "shell/server_timeline.h"

#include <algorithm>

namespace shell {

ServerTimeline::Clock::time_point ServerTimeline::place(std::uint32_t server_ms, Clock::time_point read_at) {
  // The step from the last event, taken modulo 2^32: a wrap of the server's
  // clock is a small step forward, not a jump back by 49 days.
  if (last_server_ms_)
    unwrapped_ += std::chrono::milliseconds(static_cast<std::int32_t>(server_ms - *last_server_ms_));
  last_server_ms_ = server_ms;
  const Clock::duration seen = read_at.time_since_epoch() - unwrapped_;
  offset_ = offset_ ? std::min(*offset_, seen) : seen;
  return Clock::time_point(unwrapped_ + *offset_);
}

}  // namespace shell
