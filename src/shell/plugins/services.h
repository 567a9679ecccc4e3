#pragma once
// Services that exist so that programs can register them, but that this shell
// does not provide: the sign-in redirect listener ("oauth") and HTTP fetch for
// pages ("http"). Their commands answer that they are not available; the
// capability set never admits them for pages either.
#include "shell/plugin.h"

namespace shell {

// "oauth": start, cancel.
class OAuthPlugin : public Plugin {
 public:
  std::string name() const override { return "oauth"; }
  bool handle_command(const std::string& command, Invoke& invoke) override;
};

// "http": fetch, fetch_cancel, fetch_send, fetch_read_body.
class HttpPlugin : public Plugin {
 public:
  std::string name() const override { return "http"; }
  bool handle_command(const std::string& command, Invoke& invoke) override;
};

}  // namespace shell
