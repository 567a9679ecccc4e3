#pragma once
// The handler of downloads that the web engine starts by itself (blob: and
// data: addresses, responses the engine decides to save).
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "shell/window.h"
#include "util/download_reservation.h"

namespace shell {
class App;
}

namespace orbitdesk {

// One per window: the destination chosen for each engine download that has
// not ended, by the download's id, so that its end is reported with the file
// it went to. The name stays reserved while the engine writes it, so that
// downloads of one name running at once each get their own.
struct PendingDownloads {
  std::mutex mutex;
  std::map<std::uint64_t, DownloadReservation> destinations;
};

struct DownloadHandlerState {
  shell::App* app = nullptr;
  std::shared_ptr<PendingDownloads> pending = std::make_shared<PendingDownloads>();
};

// Returns true to let the engine's download go ahead.
bool handle_download_event(const DownloadHandlerState& state, shell::Window& window, shell::DownloadEvent event);

}  // namespace orbitdesk
