#pragma once
// Extra windows: numbered windows "lumo-{n}" (tray, second launch) and popups
// "lumo-popup-{n}" (a page asking for a new window), with the small handlers
// that every window gets.
#include <memory>
#include <string>
#include <string_view>

#include "config/lumo_config.h"
#include "shell/config.h"
#include "shell/window.h"

namespace shell {
class App;
}

namespace orbitdesk {

// What a window's new-window handler keeps from its build; later changes are
// not seen.
struct NewWindowContext {
  shell::Config shell_config;
  shell::App* app = nullptr;
  LumoConfig lumo_config;
  bool new_window = false;  // windows[0].new_window
};

// Opens the next numbered window, hidden until its first page load or 3 s.
void open_new_window(shell::App& app);

// Shows the window 3 s from now unless it is visible by then.
void show_new_window_later(std::shared_ptr<shell::Window> window);

// Shows and focuses a window that is not visible.
void ensure_window_visible(shell::Window& window);

// Brings a window forward as the user asked for it: out of the task bar,
// shown and focused.
void bring_window_forward(shell::Window& window);

// True for about:blank in the URL sense: scheme "about", path "blank"; a
// query or fragment does not matter.
bool is_about_blank(std::string_view url);

// Whether a page's new-window request opens a popup: always when the site
// allows new windows; otherwise only for about:blank or a request with a size.
bool accepts_new_window_request(bool new_window, std::string_view url, const shell::NewWindowFeatures& features);

shell::NewWindowResponse handle_new_window_request(const NewWindowContext& context,
                                                   const shell::NewWindowRequest& request);

// Every navigation goes ahead but one to a mail or telephone address.
bool allow_navigation(const std::string& url);

// Popups follow their page's title; a blank title is ignored.
void on_popup_title_changed(shell::Window& window, const std::string& title);

}  // namespace orbitdesk
