#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "shell/server_timeline.h"

namespace {

using namespace std::chrono_literals;
using shell::ServerTimeline;

struct Reading {
  std::uint32_t server_ms;
  std::chrono::milliseconds read_at;  // on the steady clock
};

// The placed instants, in ms of the steady clock.
std::vector<long> place_all(const std::vector<Reading>& readings) {
  ServerTimeline timeline;
  std::vector<long> placed;
  for (const auto& r : readings)
    placed.push_back(static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           timeline.place(r.server_ms, ServerTimeline::Clock::time_point(r.read_at))
                                               .time_since_epoch())
                                           .count()));
  return placed;
}

TEST(ServerTimeline, PlacesEventsAtTheirOwnTimeNotWhenTheyAreRead) {
  struct Case {
    const char* name;
    std::vector<Reading> readings;
    std::vector<long> placed;
  };
  const std::vector<Case> cases = {
      {"read at once", {{5000, 10000ms}, {5120, 10120ms}}, {10000, 10120}},
      // The listener was busy for 400 ms: the release still happened 100 ms
      // after the press.
      {"a release read late", {{5000, 10000ms}, {5100, 10400ms}}, {10000, 10100}},
      // 256 ms before the wrap, 100 ms after it.
      {"across the server clock's wrap", {{0xFFFFFF00u, 10000ms}, {100, 10356ms}}, {10000, 10356}},
      // The first event was read 50 ms late: nothing tells that yet, and it
      // is never placed after its reading; the next prompt one corrects the
      // offset.
      {"a late first reading", {{1000, 10050ms}, {1100, 10100ms}, {1200, 10200ms}}, {10050, 10100, 10200}},
  };
  for (const auto& c : cases) EXPECT_EQ(place_all(c.readings), c.placed) << c.name;
}

}  // namespace
