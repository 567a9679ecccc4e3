#pragma once
// The plugins that every application has, whatever the program adds: the page
// commands on windows ("window"), web views ("webview") and paths ("path").
// Which of their commands a page may call is up to the capability set.
#include <memory>
#include <vector>

#include "shell/plugin.h"

namespace shell {

std::vector<std::unique_ptr<Plugin>> core_plugins();

}  // namespace shell
