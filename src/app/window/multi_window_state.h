#pragma once
// What every new window of the run is built from, shared through the
// application's managed state: both configurations, fixed once registered,
// and the one counter that numbers numbered windows and popups alike.
#include <atomic>
#include <cstdint>

#include "config/lumo_config.h"
#include "shell/config.h"

namespace orbitdesk {

struct MultiWindowState {
  shell::Config shell_config;
  LumoConfig lumo_config;
  std::atomic<std::uint32_t> window_counter{0};
};

// The number of the next extra window: 1 for the first of the run, never
// reused. One atomic step, so any thread may ask.
inline std::uint32_t next_window_number(MultiWindowState& state) {
  return state.window_counter.fetch_add(1) + 1;
}

}  // namespace orbitdesk
