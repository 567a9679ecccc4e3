#pragma once
// The process and opener service: the page command "open" and the page
// script that sends a page's new-tab links to the desktop.
#include <optional>
#include <string>

#include "shell/plugin.h"

namespace shell {

// Opens `address` when the address rule admits it: with the desktop's
// default handler, or, when `with` is given, with that program when it is on
// the openers' allow-list. The program gets the address as its only argument
// and is started directly, never through a shell.
Status open_address(const std::string& address, const std::optional<std::string>& with);

// Plugin "shell": command "open" {path, with?}. Its page script (main frame,
// where the bridge lives) hands clicks on new-tab web, mail and phone links to
// "open" and cancels the page's own navigation.
class ShellOpenPlugin : public Plugin {
 public:
  std::string name() const override { return "shell"; }
  std::vector<UserScript> page_scripts() const override;
  bool handle_command(const std::string& command, Invoke& invoke) override;
};

}  // namespace shell
