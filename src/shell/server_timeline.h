#pragma once
// Places the display server's event timestamps on the steady clock.
//
// An input event carries the instant the server saw it, in milliseconds of the
// server's own 32-bit clock (wrapping every 49.7 days). That instant, not the
// moment a busy listener gets round to reading the event, is when the user
// acted. The two clocks share no origin, so the offset between them is
// learnt from the events themselves: an event is read no earlier than it
// happened, so the smallest (read time - server time) seen is the closest
// estimate of the offset, and it only gets better. Differences between two
// placed events are exactly the server's differences.
#include <chrono>
#include <cstdint>
#include <optional>

namespace shell {

class ServerTimeline {
 public:
  using Clock = std::chrono::steady_clock;

  // The steady-clock instant of an event stamped `server_ms`, read at
  // `read_at`. Never later than `read_at`. Events are given in the order the
  // server sent them.
  Clock::time_point place(std::uint32_t server_ms, Clock::time_point read_at);

 private:
  std::optional<std::uint32_t> last_server_ms_;
  std::chrono::milliseconds unwrapped_{0};  // server time since the first event, wraps undone
  std::optional<Clock::duration> offset_;   // steady = unwrapped + offset
};

}  // namespace shell
