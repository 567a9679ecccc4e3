#pragma once
// The global activation shortcut: a configured key combination that hides or
// shows every window from anywhere on the desktop. Nothing here stops the
// program: a shortcut that cannot be parsed or bound costs one line.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "lib/lifecycle.h"
#include "shell/app.h"
#include "shell/global_shortcut.h"

namespace orbitdesk {

// Events closer than this to the last accepted one are ignored: a quick
// press and release toggles once.
inline constexpr std::chrono::milliseconds SHORTCUT_DEBOUNCE{300};

// The instant of the last accepted event, shared with the handler.
struct ShortcutTrigger {
  std::mutex mutex;
  std::chrono::steady_clock::time_point last;
};
using LastShortcutTrigger = std::shared_ptr<ShortcutTrigger>;

struct ActivationShortcutValues {
  LastShortcutTrigger last_shortcut_trigger;
  RevealClaimed reveal_claimed;
  shell::Shortcut shortcut;  // the parsed, registered one
  bool start_fullscreen = false;
};

// Parses `text` and registers it with a global-shortcut service that the
// application keeps. Does nothing for an empty text.
void register_activation_shortcut(shell::App& app, const std::string& text, const RevealClaimed& reveal_claimed,
                                  bool start_fullscreen);

// The debounce and match of one event that happened at `event_time`, under
// the trigger's lock: accepted events restart the interval from their own
// time; an accepted event of the registered shortcut claims the reveal and
// calls `toggle`. Returns whether it toggled.
//
// The interval is measured between the events' own times, never the times
// they are handled: the release of a stroke is handled only after the toggle
// that its press started, and a toggle that takes 300 ms or more (a loaded
// machine, a slow window manager) must not make one stroke toggle twice.
bool handle_shortcut_event(const ActivationShortcutValues& values, const shell::Shortcut& event_shortcut,
                           std::chrono::steady_clock::time_point event_time, const std::function<void()>& toggle);

// The service's handler: every event, pressed or released, goes through the
// debounce; a match toggles all windows.
void on_activation_shortcut(shell::App& app, const ActivationShortcutValues& values,
                            const shell::Shortcut& event_shortcut, shell::ShortcutState state,
                            std::chrono::steady_clock::time_point event_time);

}  // namespace orbitdesk
