#include "lib/setup.h"

#include <memory>
#include <utility>

#include "app/window/multi_window_state.h"
#include "app/window/app_window_builder.h"
#include "app/window/window_labels.h"
#include "lib/activation_shortcut.h"
#include "lib/color_scheme.h"
#include "lib/gtk_theme_fix.h"
#include "lib/origin_pattern.h"
#include "lib/app_tray.h"
#include "shell/capability.h"
#include "util/download_state.h"

namespace orbitdesk {

namespace {

constexpr const char* remote_capability_id = "lumo-configured-origins";

// A copy of the application's own capability for the site's remote origins:
// same commands and window labels, but not for local content.
shell::Status add_remote_origin_capability(shell::App& app, std::vector<std::string> patterns) {
  const auto& documents = app.context().capability_documents;
  if (documents.empty()) return std::unexpected(std::string("no capability document to admit the site's origins"));
  auto capability = shell::parse_capability(documents.front());
  if (!capability) return std::unexpected(capability.error());
  capability->identifier = remote_capability_id;
  capability->local = false;
  capability->remote_urls = std::move(patterns);
  return app.add_capability(*capability);
}

}  // namespace

shell::Status setup_app(shell::App& app, SetupInputs inputs) {
  // The site's origins may call what the application's own content may.
  auto patterns = configured_origin_patterns(inputs.lumo_config);
  if (!patterns) return std::unexpected(patterns.error());
  if (!patterns->empty()) {
    if (auto added = add_remote_origin_capability(app, std::move(*patterns)); !added) return added;
  }

  // Commands and new windows read these; both exist before any window.
  app.manage(std::make_shared<DownloadState>());
  auto multi_window_state = std::make_shared<MultiWindowState>();
  multi_window_state->shell_config = inputs.shell_config;
  multi_window_state->lumo_config = inputs.lumo_config;
  app.manage(std::move(multi_window_state));

  // Before the first window, so it is drawn with the repaired theme.
  fix_gtk_theme();

  // The main window, built hidden.
  auto main_window =
      build_configured_window(app, inputs.lumo_config, inputs.shell_config, std::string(main_window_label));
  if (!main_window) return std::unexpected(main_window.error());

  // Colour scheme: the desktop's dark or light preference, unless the first
  // window forces the dark appearance.
  // (The main window exists, so the first window configuration does too.)
  if (!inputs.lumo_config.windows.front().dark_mode) start_color_scheme_follower(app);

  // Tray: the shell's own icon from the build configuration is never the
  // one shown; the application's tray (when enabled) takes its place. Its
  // absence is no error.
  if (inputs.tray_enabled) {
    if (auto tray = setup_tray(app, inputs.lumo_config, inputs.reveal_claimed, inputs.start_fullscreen,
                               inputs.multi_window);
        !tray)
      return tray;
  } else {
    (void)app.remove_tray_by_id(SHELL_TRAY_ID);
  }

  // Activation shortcut, when one is configured; it never stops set-up.
  register_activation_shortcut(app, inputs.activation_shortcut, inputs.reveal_claimed, inputs.start_fullscreen);

  // Shows the main window even when its first page load never finishes.
  if (!inputs.start_hidden)
    delayed_main_window_show(std::move(*main_window), inputs.start_fullscreen, inputs.reveal_claimed);

  return {};
}

}  // namespace orbitdesk
