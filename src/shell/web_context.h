#pragma once
// Engine contexts: where a web view keeps its storage, which proxy it uses,
// and the shell's local-content scheme and download watch on each.
#include <expected>
#include <string>

#include "shell/gobject_holder.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace shell {

class Application;
struct WebContextKey;

std::expected<GObjectHolder<WebKitWebContext>, std::string> create_web_context(const WebContextKey& key,
                                                                               Application& app);

}  // namespace shell
