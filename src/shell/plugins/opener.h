#pragma once
// The opener: hands addresses and files to the desktop. An address opens with
// its default handler; a file is shown selected in the file manager.
#include <string>

#include "shell/plugin.h"

namespace shell {

// Opens `url` with the desktop's default handler for its scheme.
Status open_url(const std::string& url);

// Shows `path` selected in its folder through the file manager's D-Bus
// service (org.freedesktop.FileManager1); without that service, opens the
// folder with the default handler. Blocks while the desktop answers, so
// callers on the GUI thread may prefer the runtime's blocking pool.
Status reveal_item_in_dir(const std::string& path);

// Page commands "open_url" {url} and "reveal_item_in_dir" {path}. The work
// runs on the runtime's blocking pool and the reply is sent from there.
class OpenerPlugin : public Plugin {
 public:
  std::string name() const override { return "opener"; }
  bool handle_command(const std::string& command, Invoke& invoke) override;
};

}  // namespace shell
