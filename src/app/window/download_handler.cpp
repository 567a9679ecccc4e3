#include "app/window/download_handler.h"

namespace orbitdesk {

bool handle_download_event(const DownloadHandlerState& state, shell::Window& window, shell::DownloadEvent event) {
  // The product's download folder and file-name rule plugs in here: choose the
  // destination of a requested download, remember it in state.pending, and
  // announce the finished file. Until then the engine's proposed destination
  // stands.
  (void)state;
  (void)window;
  (void)event;
  return true;
}

}  // namespace orbitdesk
