#pragma once
// Plugins extend the application: page scripts, commands reached by pages as
// "plugin:NAME|command", and the window and run events.
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "shell/events.h"
#include "shell/window.h"

namespace shell {

class App;
class Invoke;

class Plugin {
 public:
  virtual ~Plugin() = default;
  // NAME in "plugin:NAME|command".
  virtual std::string name() const = 0;
  // Installed in every web view after the shell's own scripts, plugins in order.
  virtual std::vector<UserScript> page_scripts() const { return {}; }
  // Called once while the application is built, before any window exists.
  virtual Status setup(App&) { return {}; }
  // Called on the GUI thread once the event loop runs, before the set-up
  // hook. A plugin whose start waits on something outside the process does
  // that work elsewhere and calls `done` (from any thread) when it is over;
  // the set-up hook runs when every plugin has.
  virtual void start(App&, std::function<void()> done) { done(); }
  // `command` without the "plugin:NAME|" prefix. Return false for an unknown
  // command; the shell answers it as not found.
  virtual bool handle_command(const std::string& command, Invoke& invoke) {
    (void)command;
    (void)invoke;
    return false;
  }
  virtual void on_window_event(Window&, WindowEvent&) {}
  virtual void on_run_event(App&, const RunEvent&) {}
  virtual void on_window_created(Window&) {}
};

}  // namespace shell
