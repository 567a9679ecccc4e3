/*
 * Builds a new list of the window, webview and path plugins on each call, in that order, owned by
 * the caller through unique_ptr.
 */
#include "shell/plugins/core_plugins.h"

#include "shell/plugins/path_commands.h"
#include "shell/plugins/webview_commands.h"
#include "shell/plugins/window_commands.h"

namespace shell {

std::vector<std::unique_ptr<Plugin>> core_plugins() {
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(std::make_unique<WindowCommandsPlugin>());
  plugins.push_back(std::make_unique<WebviewCommandsPlugin>());
  plugins.push_back(std::make_unique<PathPlugin>());
  return plugins;
}

}  // namespace shell
