#include "app/window/new_window.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <glib.h>

#include "app/window/multi_window_state.h"
#include "app/window/app_window_builder.h"
#include "app/window/window_labels.h"
#include "shell/app.h"
#include "shell/runtime.h"
#include "shell/url.h"

namespace orbitdesk {

namespace {

constexpr std::chrono::milliseconds new_window_reveal_fallback{3000};

// White space in the Unicode sense, as page titles may hold any of it.
bool is_blank(const std::string& text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
    return text.find_first_not_of(" \t\n\v\f\r") == std::string::npos;
  for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p))
    if (!g_unichar_isspace(g_utf8_get_char(p))) return false;
  return true;
}

}  // namespace

void open_new_window(shell::App& app) {
  auto state = app.state<MultiWindowState>();
  if (!state) {
    // A second launch can arrive while start-up has not yet registered the
    // window state; there is nothing to build from yet.
    std::fprintf(stderr, "[Lumo] Still starting up; no new window was opened\n");
    return;
  }
  const std::string label = numbered_window_label(next_window_number(*state));
  auto window = build_configured_window(app, state->lumo_config, state->shell_config, label);
  // A failed extra window is dropped: the caller simply gets no window.
  if (!window) return;
  show_new_window_later(std::move(*window));
}

void show_new_window_later(std::shared_ptr<shell::Window> window) {
  // The fallback for a page whose first load never finishes; normally the
  // page-load hook has shown the window by then.
  shell::runtime().spawn_after(new_window_reveal_fallback,
                               [window = std::move(window)] { ensure_window_visible(*window); });
}

void ensure_window_visible(shell::Window& window) {
  // A window that cannot say counts as visible: it is left alone.
  if (window.is_visible().value_or(true)) return;
  (void)window.show();
  (void)window.set_focus();
}

void bring_window_forward(shell::Window& window) {
  (void)window.unminimize();
  (void)window.show();
  (void)window.set_focus();
}

bool is_about_blank(std::string_view url) {
  auto parsed = shell::Url::parse(url);
  return parsed && parsed->scheme() == "about" && parsed->path() == "blank";
}

bool accepts_new_window_request(bool new_window, std::string_view url, const shell::NewWindowFeatures& features) {
  return new_window || features.size.has_value() || is_about_blank(url);
}

shell::NewWindowResponse handle_new_window_request(const NewWindowContext& context,
                                                   const shell::NewWindowRequest& request) {
  if (!accepts_new_window_request(context.new_window, request.url, request.features)) return {};

  auto state = context.app->state<MultiWindowState>();
  if (!state) {
    // Set-up registers the state before it builds the first window, and this
    // handler belongs to a window.
    std::fprintf(stderr, "[Lumo] Window state missing while a window exists\n");
    std::abort();
  }
  const std::string label = popup_window_label(next_window_number(*state));
  WindowBuildParams params{shell::ExternalUrl{request.url}, request.features, label, true};
  auto window = build_window(*context.app, context.lumo_config, context.shell_config, std::move(params));
  if (!window) {
    std::fprintf(stderr, "[Lumo] Failed to open requested window: %s\n", window.error().c_str());
    return {};
  }
  if (auto parsed = shell::Url::parse(request.url); parsed && parsed->host())
    (void)(*window)->set_title(*parsed->host());
  (void)(*window)->set_focus();
  return {std::move(*window)};
}

bool allow_navigation(const std::string& url) {
  // A mail or telephone address is no page: the engine would only fail to
  // load it, and before failing it stops the document's own requests, which
  // the page then loses although it stays on screen. The user's click on such
  // a link reaches the desktop through the page scripts, not through here.
  const char* scheme = g_uri_peek_scheme(url.c_str());  // lower case, kept by GLib
  if (!scheme) return true;
  return std::string_view(scheme) != "mailto" && std::string_view(scheme) != "tel";
}

void on_popup_title_changed(shell::Window& window, const std::string& title) {
  if (is_blank(title)) return;
  if (auto status = window.set_title(title); !status)
    std::fprintf(stderr, "[Lumo] Failed to update the popup title: %s\n", status.error().c_str());
}

}  // namespace orbitdesk
