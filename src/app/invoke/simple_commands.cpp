/*
 * Carries out the page's small window and application commands: zoom, navigation, theme, quitting
 * and revealing a download. Helpers without side effects work out a zoom factor, a home address or
 * a set of state flags, and the commands hand these to the window or the application. set_zoom and
 * reveal_download pass failures to their caller, whereas webview_navigate refuses only an unknown
 * action: a navigation step that fails later is at most printed, and the command still succeeds.
 */
#include "app/invoke/simple_commands.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include <fmt/format.h>
#include <webkit2/webkit2.h>

#include "app/window/multi_window_state.h"
#include "app/window/window_labels.h"
#include "inject/scripts.h"
#include "shell/app.h"
#include "shell/page_script.h"
#include "shell/plugins/opener.h"
#include "shell/url.h"
#include "util/download_state.h"

namespace orbitdesk {

namespace {

void print_failure(const char* what, const std::string& error) {
  std::fprintf(stderr, "[Lumo] %s: %s\n", what, error.c_str());
}

}  // namespace

// 150 percent becomes 1.5 before the bounds apply; a percentage of zero or below ends at the lower
// bound instead of failing.
double zoom_factor(double percent) { return std::min(std::max(percent / 100.0, min_zoom_factor), max_zoom_factor); }

// Only the first configured window counts. No window, another url_type or a text that does not
// parse gives none, and navigate_home then falls back on the page's script.
std::optional<std::string> home_address(const LumoConfig& config) {
  if (config.windows.empty()) return std::nullopt;
  const WindowConfig& first = config.windows.front();
  std::string text;
  if (first.url_type == "web")
    text = first.url;
  else if (first.url_type == "local")
    text = shell::local_content_base + first.url;
  else
    return std::nullopt;
  auto parsed = shell::Url::parse(text);
  if (!parsed) return std::nullopt;
  return parsed->to_string();
}

// The comparison is exact, so an empty text, "Dark" or an unknown mode gives the light theme.
shell::Theme theme_for_mode(std::string_view mode) { return mode == "dark" ? shell::Theme::Dark : shell::Theme::Light; }

shell::WindowStateFlags quit_window_state_flags(bool start_fullscreen) {
  using enum shell::WindowStateFlags;
  // The fullscreen flag is added only when the configuration starts the first window that way.
  const auto flags = SIZE | POSITION | MAXIMIZED | VISIBLE | DECORATIONS;
  return start_fullscreen ? flags | FULLSCREEN : flags;
}

shell::WindowStateFlags quit_window_state_flags(const MultiWindowState* state) {
  // The order of the tests matters: front() on an empty list is undefined. Without state or
  // windows the answer is "not fullscreen".
  return quit_window_state_flags(state && !state->lumo_config.windows.empty() &&
                                 state->lumo_config.windows.front().fullscreen);
}

CommandResult set_zoom(shell::Window& window, double percent) {
  if (auto set = window.set_zoom(zoom_factor(percent)); !set)
    return std::unexpected(fmt::format("Failed to set zoom: {}", set.error()));
  return {};
}

// WebKitGTK views belong to the GUI thread, so navigate_history passes this step to with_webview
// instead of calling it directly.
void step_webview_history(WebKitWebView* view, bool back) {
  // WebKit ignores a step with nowhere to go, so there is nothing to test first.
  if (back)
    webkit_web_view_go_back(view);
  else
    webkit_web_view_go_forward(view);
}

void navigate_history(const std::shared_ptr<shell::Window>& window, bool back) {
  // Success means the step was queued, not that the page moved. `back` is captured by value
  // because the step may run after this function has returned.
  if (window->with_webview([back](WebKitWebView* view) { step_webview_history(view, back); })) return;
  // The step could not be queued; the page's own history may still move.
  if (auto stepped = window->eval(shell::page_call(back ? "window.history.back" : "window.history.forward")); !stepped)
    print_failure("Failed to step webview history", stepped.error());
}

namespace {

void navigate_home(const std::shared_ptr<shell::Window>& window, shell::App& app) {
  // A popup belongs to the page that opened it and has no home of its own.
  if (window->label().starts_with(popup_label_prefix)) return;
  // Stays empty both when the application holds no MultiWindowState and when its configuration
  // yields no address.
  std::optional<std::string> address;
  if (auto state = app.state<MultiWindowState>()) address = home_address(state->lumo_config);
  if (!address) {
    // The page knows its configured address too.
    (void)window->eval(std::string(inject::go_home.text));
    return;
  }
  if (auto navigated = window->navigate(*address); !navigated)
    print_failure("Failed to navigate to home URL", navigated.error());
}

}  // namespace

CommandResult webview_navigate(const std::shared_ptr<shell::Window>& window, shell::App& app, std::string_view action) {
  // The action is parsed before the window is touched, so an unknown one changes nothing.
  auto parsed = parse_navigate_action(action);
  if (!parsed) return std::unexpected(parsed.error());
  switch (*parsed) {
    case NavigateAction::Reload:
      if (auto reloaded = window->reload(); !reloaded) print_failure("Failed to reload webview", reloaded.error());
      break;
    case NavigateAction::Back:
      navigate_history(window, true);
      break;
    case NavigateAction::Forward:
      navigate_history(window, false);
      break;
    case NavigateAction::Home:
      navigate_home(window, app);
      break;
  }
  return {};
}

void set_title_bar_color(shell::Window& window, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  (void)window;
  (void)red;
  (void)green;
  (void)blue;
}

void quit_app(shell::App& app) {
  // Quitting goes on whether or not the state could be written.
  (void)shell::save_window_state(app, quit_window_state_flags(app.state<MultiWindowState>().get()));
  // Exit comes after the saving, which needs the windows still in place to read their state.
  app.exit(0);
}

void update_theme_mode(shell::App& app, std::string_view mode) {
  const shell::Theme theme = theme_for_mode(mode);
  // Each result is dropped, so a window that refuses the theme does not keep the others from
  // getting it.
  for (const auto& window : app.windows()) (void)window->set_theme(theme);
}

void reveal_download(shell::App& app, std::function<void(CommandResult)> reply) {
  auto state = app.state<DownloadState>();
  // A missing DownloadState and a state without a finished download are treated alike, and `reply`
  // then runs before this function returns.
  auto path = state ? state->last_path() : std::nullopt;
  if (!path) return reply(std::unexpected(std::string(no_finished_download)));
  // The opener's text already says what failed and where.
  shell::reveal_item_in_dir(path->string(), std::move(reply));
}

}  // namespace orbitdesk
