#pragma once
// The page commands that act on one window or on the application directly:
// zoom, history and home, title bar colour, quit, theme and "show the last
// download in its folder".
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/invoke/navigate_action.h"
#include "config/lumo_config.h"
#include "shell/plugins/window_state.h"
#include "shell/types.h"
#include "shell/window.h"

namespace shell {
class App;
}  // namespace shell

namespace orbitdesk {

struct MultiWindowState;

using CommandResult = std::expected<void, std::string>;

inline constexpr double min_zoom_factor = 0.3;
inline constexpr double max_zoom_factor = 2.0;

// percent / 100, held to 0.3 .. 2.0.
double zoom_factor(double percent);

// The address "home" leads to: the first window's, as an absolute address
// (local content under appasset://localhost/). Nothing when there is no
// window, the kind is unknown or the text does not parse.
std::optional<std::string> home_address(const LumoConfig& config);

// Dark only for exactly "dark".
shell::Theme theme_for_mode(std::string_view mode);

// What quitting saves, whether the page, the tray or a signal asks: size,
// position, maximized, visible and decorations, and full screen too when the
// application starts full screen (its first window is configured so).
shell::WindowStateFlags quit_window_state_flags(bool start_fullscreen);
shell::WindowStateFlags quit_window_state_flags(const MultiWindowState* state);

CommandResult set_zoom(shell::Window& window, double percent);

// Reload, back, forward or home; only an unknown action is an error, other
// failures are printed.
CommandResult webview_navigate(const std::shared_ptr<shell::Window>& window, shell::App& app, std::string_view action);

// Queues one history step on the GUI thread; it runs after the caller returns.
void navigate_history(const std::shared_ptr<shell::Window>& window, bool back);
void step_webview_history(WebKitWebView* view, bool back);

// Accepted and not used: the title bar here follows the desktop's theme.
void set_title_bar_color(shell::Window& window, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// Saves the window state and ends the event loop with status 0.
void quit_app(shell::App& app);

// Sets every window's own theme; a window that refuses is skipped.
void update_theme_mode(shell::App& app, std::string_view mode);

inline constexpr const char* no_finished_download = "No finished download to show";

// Shows the last finished download in its folder. `reply` gets what the
// desktop did once it is known, on the GUI thread; nothing waits for it, and
// a file manager that does not answer costs the caller the opener's
// deadline, not a hang.
void reveal_download(shell::App& app, std::function<void(CommandResult)> reply);

}  // namespace orbitdesk
