#pragma once
// The opener: hands addresses and files to the desktop. An address opens with
// its default handler; a file is shown selected in the file manager.
#include <functional>
#include <string>

#include "shell/plugin.h"

namespace shell {

// Opens `url` with the desktop's default handler for its scheme.
Status open_url(const std::string& url);

// Shows `path` selected in its folder through the file manager's D-Bus
// service (org.freedesktop.FileManager1); when no file manager takes the
// request (none on the bus, or no bus), opens the folder with the default
// handler instead. What the file manager answers, a refusal included, is the
// outcome. From any thread; nothing waits for the desktop: `done` runs on the
// GUI thread once the outcome is known, or with an error 25 s after the call
// for a file manager that has not answered by then.
void reveal_item_in_dir(const std::string& path, std::function<void(Status)> done);

// Page commands "open_url" {url} and "reveal_item_in_dir" {path}. An address
// is opened on the runtime's blocking pool; a file is revealed without a
// thread of its own. Either answers the page once the desktop has.
class OpenerPlugin : public Plugin {
 public:
  std::string name() const override { return "opener"; }
  bool handle_command(const std::string& command, Invoke& invoke) override;
};

}  // namespace shell
