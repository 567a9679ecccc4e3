#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "lib/activation_shortcut.h"
#include "shell/server_timeline.h"

namespace {

using namespace std::chrono_literals;
using orbitdesk::ActivationShortcutValues;
using orbitdesk::handle_shortcut_event;
using Clock = std::chrono::steady_clock;

const shell::Shortcut registered{2 | 8, 0x6b};
const shell::Shortcut other{2, 0x6a};

struct Event {
  std::chrono::milliseconds at;  // after set-up
  shell::Shortcut shortcut = registered;
};

const Clock::time_point setup{};

ActivationShortcutValues fresh_values() {
  ActivationShortcutValues values{std::make_shared<orbitdesk::ShortcutTrigger>(),
                                  std::make_shared<std::atomic<bool>>(false), registered, false};
  values.last_shortcut_trigger->last = setup;
  return values;
}

// Feeds the events, timed from set-up, through the handler's debounce;
// returns the times at which the windows toggled.
std::vector<long> toggles_for(const std::vector<Event>& events, orbitdesk::RevealClaimed* reveal = nullptr) {
  ActivationShortcutValues values = fresh_values();
  std::vector<long> toggled;
  for (const auto& event : events) {
    handle_shortcut_event(values, event.shortcut, setup + event.at,
                          [&] { toggled.push_back(static_cast<long>(event.at.count())); });
  }
  if (reveal) *reveal = values.reveal_claimed;
  return toggled;
}

TEST(ShortcutDebounce, AcceptsEventsAtLeast300msAfterTheLastAcceptedOne) {
  struct Case {
    const char* name;
    std::vector<Event> events;
    std::vector<long> toggles;
  };
  const std::vector<Case> cases = {
      {"an event in the first 300 ms after set-up", {{299ms}}, {}},
      {"exactly 300 ms after set-up", {{300ms}}, {300}},
      {"exactly 300 ms after the last accepted", {{1000ms}, {1300ms}}, {1000, 1300}},
      {"299 ms after the last accepted", {{1000ms}, {1299ms}}, {1000}},
      {"two strokes 200 ms apart", {{1000ms}, {1200ms}}, {1000}},
      // An ignored event does not move the instant: 1400 is 400 after 1000.
      {"strokes at 0, 200 and 400 ms", {{1000ms}, {1200ms}, {1400ms}}, {1000, 1400}},
      {"press and quick release", {{1000ms}, {1150ms}}, {1000}},
      {"press held for 300 ms toggles back on release", {{1000ms}, {1300ms}}, {1000, 1300}},
      // An accepted event of another shortcut restarts the interval too.
      {"another shortcut restarts the interval", {{1000ms, other}, {1200ms}, {1300ms}}, {1300}},
  };
  for (const auto& c : cases) EXPECT_EQ(toggles_for(c.events), c.toggles) << c.name;
}

// The listener handles one event at a time: a press whose toggle takes
// `toggle_ms` keeps the release (stamped 120 ms after the press by the
// server) waiting until the toggle is done. One stroke toggles once however
// slow the toggle is.
TEST(ShortcutDebounce, OneStrokeTogglesOnceHoweverSlowTheToggle) {
  for (long toggle_ms : {0L, 299L, 300L, 450L, 2000L}) {
    ActivationShortcutValues values = fresh_values();
    shell::ServerTimeline timeline;
    Clock::time_point listener = setup + 1000ms;  // when the listener is free to read
    int toggles = 0;
    for (std::uint32_t stamp : {70000u, 70120u}) {
      const Clock::time_point happened = setup + 1000ms + std::chrono::milliseconds(stamp - 70000u);
      listener = std::max(listener, happened);
      handle_shortcut_event(values, registered, timeline.place(stamp, listener), [&] {
        ++toggles;
        listener += std::chrono::milliseconds(toggle_ms);
      });
    }
    EXPECT_EQ(toggles, 1) << "a toggle of " << toggle_ms << " ms";
  }
}

TEST(ShortcutDebounce, OnlyAMatchingEventClaimsTheReveal) {
  orbitdesk::RevealClaimed reveal;
  toggles_for({{1000ms, other}}, &reveal);
  EXPECT_FALSE(reveal->load());
  toggles_for({{1000ms}}, &reveal);
  EXPECT_TRUE(reveal->load());
}

}  // namespace
