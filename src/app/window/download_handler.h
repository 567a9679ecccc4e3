#pragma once
// The handler of downloads that the web engine starts by itself (blob: and
// data: addresses, responses the engine decides to save).
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "shell/window.h"

namespace shell {
class App;
}

namespace orbitdesk {

// One per window: the destination chosen for each engine download, by address,
// so that its end can be reported with the file it went to.
struct PendingDownloads {
  std::mutex mutex;
  std::map<std::string, std::string> destinations;
};

struct DownloadHandlerState {
  shell::App* app = nullptr;
  std::shared_ptr<PendingDownloads> pending = std::make_shared<PendingDownloads>();
};

// Returns true to let the engine's download go ahead.
bool handle_download_event(const DownloadHandlerState& state, shell::Window& window, shell::DownloadEvent event);

}  // namespace orbitdesk
