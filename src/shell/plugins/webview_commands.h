#pragma once
// The plugin "webview": the web view operations that pages may call.
#include <string>

#include "shell/plugin.h"

namespace shell {

// Commands, each on the web view of command_window() (window_commands.h);
// both answer null once the operation has started:
//   internal_toggle_devtools   shows the web inspector, or closes it when open
//                              (developer extras are switched on first)
//   print                      the print dialog for the page
class WebviewCommandsPlugin : public Plugin {
 public:
  std::string name() const override { return "webview"; }
  bool handle_command(const std::string& command, Invoke& invoke) override;
};

}  // namespace shell
