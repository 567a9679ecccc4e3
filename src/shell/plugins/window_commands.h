#pragma once
// The plugin "window": window operations that pages may call.
#include <expected>
#include <memory>
#include <span>
#include <string>

#include "shell/plugin.h"
#include "shell/plugins/plugin_command.h"

namespace shell {

class Invoke;

// The window a page command acts on: the one its optional "label" argument
// names, else the calling window. An unknown label is an error.
std::expected<std::shared_ptr<Window>, std::string> command_window(const Invoke& invoke);

// A command that acts on command_window().
using WindowCommand = PluginCommand<const std::shared_ptr<Window>&>;

// Runs the entry of `table` named `command` on command_window(); a window it
// cannot find is the reply. False when no entry has that name.
bool run_window_command(std::span<const WindowCommand> table, const std::string& command, Invoke& invoke);

// Commands, each on command_window(); answers null unless said otherwise:
//   close (a close request, which the window-event hook may cancel)
//   is_fullscreen: bool        set_fullscreen {value: bool} (answers once the state changed)
//   maximize   minimize   toggle_maximize   set_resizable {value: bool}
//   start_dragging             theme: "light" or "dark"
class WindowCommandsPlugin : public Plugin {
 public:
  std::string name() const override { return "window"; }
  bool handle_command(const std::string& command, Invoke& invoke) override;
};

}  // namespace shell
