/*
 * Turns the configured text into a desktop-wide shortcut and toggles all windows when it fires.
 * Registration parses the text, creates a service whose listener holds the shared values, then
 * binds the combination. Each event then passes through on_activation_shortcut to
 * handle_shortcut_event, which filters it under the trigger's lock and calls the toggle.
 */
#include "lib/activation_shortcut.h"

#include <cstdio>

#include <fmt/format.h>

#include "lib/app_tray.h"

namespace orbitdesk {

namespace {

void print_line(const std::string& line) {
  std::fputs(("[Lumo] " + line + "\n").c_str(), stderr);
}

}  // namespace

void register_activation_shortcut(shell::App& app, const std::string& text, const RevealClaimed& reveal_claimed,
                                  bool start_fullscreen) {
  if (text.empty()) return;
  auto parsed = shell::parse_accelerator(text);
  if (!parsed) {
    print_line(fmt::format("Invalid activation shortcut '{}': {}", text, parsed.error()));
    return;
  }
  auto trigger = std::make_shared<ShortcutTrigger>();
  // The interval already runs from registration: an event 200 ms later is ignored, one 300 ms
  // later is accepted.
  trigger->last = std::chrono::steady_clock::now();
  ActivationShortcutValues values{trigger, reveal_claimed, *parsed, start_fullscreen};

  // The listener holds its own copy of the values; the shared pointer in it keeps the trigger
  // alive after this function returns.
  auto service = shell::GlobalShortcuts::create(
      app, [values](shell::App& app, const shell::Shortcut& shortcut, shell::ShortcutState state,
                    std::chrono::steady_clock::time_point at) {
        on_activation_shortcut(app, values, shortcut, state, at);
      });
  if (!service) {
    print_line(fmt::format("Failed to register global shortcut plugin '{}': {}; continuing without it.", text,
                           service.error()));
    return;
  }
  // The application keeps the service, and so its listener, for the whole run.
  app.manage(*service);
  // A failed bind only prints: the service stays managed, without this combination.
  if (auto bound = (*service)->register_shortcut(*parsed); !bound)
    print_line(fmt::format("Failed to bind global shortcut '{}': {}", text, bound.error()));
}

// `toggle` must not come back into this function with the same values: the mutex is not recursive.
bool handle_shortcut_event(const ActivationShortcutValues& values, const shell::Shortcut& event_shortcut,
                           std::chrono::steady_clock::time_point event_time, const std::function<void()>& toggle) {
  // Held through the toggle, so two events never interleave.
  std::lock_guard lock(values.last_shortcut_trigger->mutex);
  auto& last = values.last_shortcut_trigger->last;
  // With `last` at 1000 ms, an event at 1250 is dropped and leaves `last` alone, so one at 1300
  // passes. An event older than `last` gives a negative difference and is dropped too.
  if (event_time - last < SHORTCUT_DEBOUNCE) return false;
  last = event_time;
  // Tested after `last` has moved, so another shortcut's accepted event also restarts the
  // interval.
  if (event_shortcut != values.shortcut) return false;
  values.reveal_claimed->store(true);
  toggle();
  return true;
}

void on_activation_shortcut(shell::App& app, const ActivationShortcutValues& values,
                            const shell::Shortcut& event_shortcut, shell::ShortcutState,
                            std::chrono::steady_clock::time_point event_time) {
  handle_shortcut_event(values, event_shortcut, event_time,
                        [&] { toggle_all_windows(app, values.start_fullscreen); });
}

}  // namespace orbitdesk
