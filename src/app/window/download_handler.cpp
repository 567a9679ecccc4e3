#include "app/window/download_handler.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <type_traits>
#include <variant>

#include <glib.h>

#include "shell/app.h"
#include "shell/gobject_holder.h"
#include "shell/url.h"
#include "app/window/download_folder.h"
#include "util/download_file_name.h"
#include "util/download_notice.h"

namespace orbitdesk {

namespace {

// The key of a download in PendingDownloads: its address as the address
// parser writes it out, so that the start and the end agree.
std::string download_key(const std::string& url) {
  auto parsed = shell::Url::parse(url);
  return parsed ? parsed->to_string() : url;
}

std::string lossy_utf8(const std::string& text) {
  shell::GText valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  return valid.get();
}

// The engine's suggested name, else the last segment of the address's path
// (still percent-encoded), else "download".
std::string starting_name(const shell::DownloadRequested& request) {
  std::string proposed = std::filesystem::path(request.destination).filename().string();
  if (!proposed.empty()) return lossy_utf8(proposed);
  if (auto address = shell::Url::parse(request.url); address && address->path().starts_with('/')) {
    const std::string& path = address->path();
    std::string segment = path.substr(path.rfind('/') + 1);
    if (!segment.empty()) return segment;
  }
  return "download";
}

bool on_requested(const DownloadHandlerState& state, shell::Window& window, shell::DownloadRequested& request) {
  auto folder = resolve_download_dir(*state.app);
  if (!folder) {
    std::fprintf(stderr, "[Lumo] Failed to resolve download dir: %s\n", folder.error().c_str());
    if (auto own = state.app->get_window(window.label()))
      show_toast(*own, download_message(download_notice_cannot_save, std::nullopt));
    return false;
  }
  const std::string path = (*folder / download_file_name(starting_name(request))).string();
  if (!g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr)) {
    std::fprintf(stderr, "[Lumo] Download destination is not valid UTF-8\n");
    return false;
  }
  // Free now, not reserved: the engine creates the file itself.
  request.destination = unique_download_path(path);
  std::lock_guard lock(state.pending->mutex);
  state.pending->destinations[download_key(request.url)] = request.destination;
  return true;
}

void on_finished(const DownloadHandlerState& state, shell::Window& window, const shell::DownloadFinished& finished) {
  std::optional<std::string> path;
  {
    std::lock_guard lock(state.pending->mutex);
    auto& destinations = state.pending->destinations;
    if (auto entry = destinations.find(download_key(finished.url)); entry != destinations.end()) {
      path = std::move(entry->second);
      destinations.erase(entry);
    }
  }
  if (!path) path = finished.path;

  // The window that started it may have closed meanwhile: tell the main window.
  auto target = state.app->get_window(window.label());
  if (!target) target = state.app->get_window("lumo");
  if (!target) return;
  if (finished.success) {
    std::optional<std::filesystem::path> saved;
    if (path) saved = std::filesystem::path(*path);
    announce_finished_download(*target, saved, std::nullopt);
  } else {
    show_toast(*target, download_message(download_notice_failed, std::nullopt));
  }
}

}  // namespace

bool handle_download_event(const DownloadHandlerState& state, shell::Window& window, shell::DownloadEvent event) {
  return std::visit(
      [&](auto&& happened) -> bool {
        using Event = std::decay_t<decltype(happened)>;
        if constexpr (std::is_same_v<Event, shell::DownloadRequested*>) {
          return on_requested(state, window, *happened);
        } else {
          on_finished(state, window, happened);
          return true;
        }
      },
      event);
}

}  // namespace orbitdesk
