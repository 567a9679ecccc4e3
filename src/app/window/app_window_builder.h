#pragma once
// Every application window comes from build_window: the main window "lumo",
// the numbered windows "lumo-{n}" and the popups "lumo-popup-{n}", all
// configured by the first window configuration.
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "config/lumo_config.h"
#include "shell/config.h"
#include "shell/window.h"

namespace shell {
class App;
class PathResolver;
}  // namespace shell

namespace orbitdesk {

struct WindowBuildParams {
  shell::WebviewUrl start_url;
  std::optional<shell::NewWindowFeatures> features;  // popups only
  std::string label;
  bool popup = false;  // shown right after the build
};

using WindowResult = std::expected<std::shared_ptr<shell::Window>, std::string>;

// The main window and the numbered windows: starts at windows[0].url.
WindowResult build_configured_window(shell::App& app, const LumoConfig& config, const shell::Config& shell_config,
                                     std::string label);

WindowResult build_window(shell::App& app, const LumoConfig& config, const shell::Config& shell_config,
                          WindowBuildParams params);

// The pure decisions of a build, each for windows[0] (`window`).

// The web views' data folder name: the identifier when the configuration asks
// for identity naming, else the product name, else "lumo".
std::string data_directory_name(const LumoConfig& config, const shell::Config& shell_config);

// The data folder in the user's configuration folder, created with its parents.
std::expected<std::string, std::string> prepare_data_directory(const shell::PathResolver& paths,
                                                               const std::string& name);

// "window.lumoConfig = " and the window's configuration as compact JSON with
// sorted keys, "site_styles" true, and "page_popup" true in popups.
std::string page_config_script(const WindowConfig& window, bool popup);

// The page configuration script of a window that pages may open popups from.
// The engine gives a popup its opener's document-start scripts, so this one
// script serves both: each document asks the shell for the label of the
// window that shows it, and the documents of a popup window see the popup's
// object (with or without an opener), every other document the window's own.
std::string shared_page_config_script(const WindowConfig& window);

// The configured title (an empty one included), else the product name.
std::string window_title(const WindowConfig& window, const shell::Config& shell_config);

std::string browser_args(const WindowConfig& window);

// The proxy address when the configured one parses as an absolute address.
std::optional<std::string> proxy_for(const LumoConfig& config);

}  // namespace orbitdesk
