#include "app/window/frame_link_channel.h"

#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

#include "shell/page_bridge.h"
#include "shell/plugins/shell_open.h"
#include "shell/runtime.h"

namespace orbitdesk {

std::function<void(const std::string& text)> frame_link_handler(std::string proof) {
  return [proof = std::move(proof)](const std::string& text) {
    if (proof.empty() || text.size() <= proof.size()) return;
    if (!shell::same_secret(std::string_view(text).substr(0, proof.size()), proof)) return;
    // The desktop may take its time to start a browser; the GUI thread does not wait for it.
    shell::runtime().spawn_blocking([address = text.substr(proof.size())] {
      if (auto opened = shell::open_address(address, std::nullopt); !opened)
        std::fprintf(stderr, "[Lumo] Failed to open a frame's link: %s\n", opened.error().c_str());
    });
  };
}

}  // namespace orbitdesk
