#pragma once
// The application's tray icon and menu, and the three operations on the whole
// set of windows that the tray and the activation shortcut share.
#include <string_view>
#include <vector>

#include "config/lumo_config.h"
#include "lib/lifecycle.h"
#include "shell/app.h"
#include "shell/tray.h"
#include "util/ui_language.h"

namespace orbitdesk {

// The menu items' ids, in the order they are built.
inline constexpr std::string_view TRAY_NEW_WINDOW_ID = "tray_new_window";
inline constexpr std::string_view HIDE_APP_ID = "hide_app";
inline constexpr std::string_view SHOW_APP_ID = "show_app";
inline constexpr std::string_view QUIT_ID = "quit";

// The tray icon the shell declares from the build configuration; set-up
// removes it by this id, whether or not the application shows its own.
inline constexpr std::string_view SHELL_TRAY_ID = "lumo-tray";

struct TrayMenuLabels {
  std::string_view new_window;
  std::string_view hide;
  std::string_view show;
  std::string_view quit;
};
TrayMenuLabels tray_menu_labels(UiLanguage language);

// The ids the menu shows, in order: the new-window item only with several windows allowed.
std::vector<std::string_view> tray_menu_ids(bool multi_window);

// Builds the menu, replaces the shell's own tray SHELL_TRAY_ID and shows the
// application's tray icon. An error ends set-up.
shell::Status setup_tray(shell::App& app, const LumoConfig& lumo_config, const RevealClaimed& reveal_claimed,
                         bool start_fullscreen, bool multi_window);

void on_tray_menu_event(shell::App& app, const shell::MenuEvent& event, const RevealClaimed& reveal_claimed,
                        bool start_fullscreen);
void on_tray_icon_event(shell::App& app, const shell::TrayIconEvent& event, const RevealClaimed& reveal_claimed,
                        bool start_fullscreen);

// The "quit" item: saves the window state (visibility and, when the
// application starts in it, full screen included) and ends the program with
// status 0, whether or not the state could be written. The session's ending
// signals take this same road (run.cpp).
void quit_application(shell::App& app, bool start_fullscreen);

// Any thread: the window operations go to the GUI thread through the shell.
void hide_all_windows(shell::App& app);
void show_all_windows(shell::App& app, bool fullscreen);
// Hides everything when some window is shown and not minimised, else shows all.
void toggle_all_windows(shell::App& app, bool fullscreen);

}  // namespace orbitdesk
