#pragma once
// The set-up hook: runs once on the GUI thread when the event loop is ready
// and turns the configuration into the running application.
#include <string>

#include "config/lumo_config.h"
#include "lib/lifecycle.h"
#include "shell/app.h"
#include "shell/config.h"

namespace orbitdesk {

// What start-up moves into the set-up hook.
struct SetupInputs {
  shell::Config shell_config;
  LumoConfig lumo_config;
  std::string activation_shortcut;  // of the first window; empty for none
  RevealClaimed reveal_claimed;
  bool tray_enabled = false;
  bool start_fullscreen = false;
  bool multi_window = false;
  bool start_hidden = false;  // start in the tray: no automatic first reveal
};

// Admits the site's origins to the page commands, registers DownloadState and
// then MultiWindowState, repairs a dark GTK theme name, builds the main window
// "lumo" and arms its first-reveal fallback. An error ends the program; steps
// done before it are not undone.
shell::Status setup_app(shell::App& app, SetupInputs inputs);

}  // namespace orbitdesk
