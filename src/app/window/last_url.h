#pragma once
// The main window's last address: the switch, the file "last-url.txt" in the
// application's data folder with its reading and writing, the query of a
// window's current address, and the window-state store's label filter.
#include <optional>
#include <string>
#include <string_view>

#include "config/lumo_config.h"

namespace shell {
class App;
class PathResolver;
class Window;
}  // namespace shell

namespace orbitdesk {

inline constexpr const char* last_url_file_name = "last-url.txt";

// On for "web" windows that remember their address and are not incognito;
// it governs both reading and writing.
bool should_restore_last_url(const WindowConfig& window);

// The saved address when there is a usable one. A missing file and content
// that is not an http(s) address are silent; other failures print one line.
std::optional<std::string> read_last_url(const shell::PathResolver& paths);

// Writes the current address of the main window "lumo", when it has one.
void save_last_url(shell::App& app);

// Writes `url` as the file's whole content when it is an http(s) address;
// otherwise leaves the file as it is. The writing half of save_last_url.
void store_last_url(const shell::PathResolver& paths, std::string_view url);

// The address the window's web view shows; none when the shell cannot say.
std::optional<std::string> webview_current_url(shell::Window& window);

// The window-state store tracks every window but the popups.
bool window_state_label_filter(std::string_view label);

}  // namespace orbitdesk
