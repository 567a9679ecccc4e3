#include "app/window/download_handler.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <type_traits>
#include <variant>

#include <sys/stat.h>

#include <glib.h>

#include "app/window/download_folder.h"
#include "app/window/window_labels.h"
#include "shell/app.h"
#include "shell/gobject_holder.h"
#include "shell/url.h"
#include "util/download_file_name.h"
#include "util/download_notice.h"

namespace orbitdesk {

namespace {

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
  auto own_window = [&] { return state.app->get_window(window.label()); };
  auto folder = resolve_download_dir(*state.app);
  if (!folder) {
    std::fprintf(stderr, "[Lumo] Failed to resolve download dir: %s\n", folder.error().c_str());
    if (auto own = own_window()) show_toast(*own, download_message(download_notice_cannot_save, std::nullopt));
    return false;
  }
  const std::string path = (*folder / download_file_name(starting_name(request))).string();
  if (!g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr)) {
    std::fprintf(stderr, "[Lumo] Download destination is not valid UTF-8\n");
    return false;
  }
  // The engine creates the file only later: the name is held for this
  // download until it ends, so no other download of ours takes it meanwhile.
  auto reserved = reserve_download_path(path);
  if (!reserved) {
    std::fprintf(stderr, "[Lumo] Failed to choose a download name: %s\n", reserved.error().c_str());
    if (auto own = own_window()) show_toast(*own, download_message(download_notice_cannot_save, std::nullopt));
    return false;
  }
  request.destination = reserved->path();
  std::lock_guard lock(state.pending->mutex);
  state.pending->destinations.insert_or_assign(request.id, std::move(*reserved));
  return true;
}

bool is_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void on_finished(const DownloadHandlerState& state, shell::Window& window, const shell::DownloadFinished& finished) {
  // Held until the end of this report, so that the name is free again only
  // once its file is there to take it.
  DownloadReservation reservation;
  {
    std::lock_guard lock(state.pending->mutex);
    auto& destinations = state.pending->destinations;
    if (auto entry = destinations.find(finished.id); entry != destinations.end()) {
      reservation = std::move(entry->second);
      destinations.erase(entry);
    }
  }
  std::optional<std::string> path = reservation.holds() ? std::optional(reservation.path()) : finished.path;

  // The window that started it may have closed meanwhile: tell the main window.
  auto target = state.app->get_window(window.label());
  if (!target) target = state.app->get_window(main_window_label);
  if (!target) return;
  if (!finished.success) {
    show_toast(*target, download_message(download_notice_failed, std::nullopt));
    return;
  }
  // Success is announced for a file that is there, never for one the engine
  // says it wrote but that is missing.
  if (path && !is_file(*path)) {
    std::fprintf(stderr, "[Lumo] Finished download is missing: %s\n", path->c_str());
    show_toast(*target, download_message(download_notice_failed, std::nullopt));
    return;
  }
  std::optional<std::filesystem::path> saved;
  if (path) saved = std::filesystem::path(*path);
  announce_finished_download(*target, saved, std::nullopt);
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
