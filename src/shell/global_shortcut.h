#pragma once
// Global keyboard shortcuts: a service that grabs parsed accelerators on the
// X root window and reports each stroke from a listener thread of its own.
// libX11 is loaded when the service is created, so the program runs (without
// shortcuts) where it is missing.
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "shell/accelerator.h"

namespace shell {

class App;

enum class ShortcutState { Pressed, Released };

// Runs on the service's listener thread, never on the GUI thread. `at` is
// when the key went down or up, from the display server's own stamp: a
// handler that is slow delays the reading of the next event, never its time.
using ShortcutHandler = std::function<void(App& app, const Shortcut& shortcut, ShortcutState state,
                                           std::chrono::steady_clock::time_point at)>;

class GlobalShortcuts {
 public:
  // Loads libX11 and starts the listener on its own display connection. An
  // error when the library or the display is not available. Under Wayland
  // the service exists but cannot bind anything (register_shortcut says why).
  static std::expected<std::shared_ptr<GlobalShortcuts>, std::string> create(App& app, ShortcutHandler handler);
  virtual ~GlobalShortcuts() = default;

  // Grabs the shortcut on the root window (also with Caps Lock and Num Lock
  // on). An error when the key does not exist on the keyboard or another
  // program holds the combination. Any thread; waits for the listener.
  virtual std::expected<void, std::string> register_shortcut(const Shortcut& shortcut) = 0;
};

}  // namespace shell
