#include "app/invoke/download.h"

#include <filesystem>
#include <optional>

#include <fmt/format.h>
#include <glib.h>

#include "app/invoke/download_engine.h"
#include "app/window/download_folder.h"
#include "shell/app.h"
#include "shell/url.h"
#include "shell/window.h"
#include "util/download_file_name.h"
#include "util/download_notice.h"

namespace orbitdesk {

std::expected<void, std::string> download_file(std::shared_ptr<shell::Window> window, shell::App& app,
                                               DownloadFileParams params) {
  shell::Window& page = *window;
  auto notify = [&](std::uint8_t notice) { show_toast(page, download_message(notice, params.language)); };

  notify(download_notice_started);

  auto folder = resolve_download_dir(app);
  if (!folder) {
    notify(download_notice_cannot_save);
    return std::unexpected(folder.error());
  }

  // The name is the page's alone: neither redirects nor response headers change it.
  const std::string path = (*folder / download_file_name(params.filename)).string();
  if (!g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr))
    return std::unexpected(std::string("Invalid output path"));

  auto address = shell::Url::parse(params.url);
  if (!address) return std::unexpected(fmt::format("Invalid URL: {}", address.error()));

  std::optional<std::string> current_url;
  if (auto current = page.url()) current_url = std::move(*current);
  std::optional<std::string> referrer_base = same_origin_page_url(params.page_url, current_url);

  auto client = get_download_http_client();
  if (!client) {
    notify(download_notice_failed);
    return std::unexpected(client.error());
  }

  auto saved = fetch_download_to_file(**client, page, std::move(*address), params.user_agent,
                                      std::move(referrer_base), path);
  if (!saved) {
    switch (saved.error().kind) {
      case DownloadFailureKind::Request: notify(download_notice_failed); break;
      case DownloadFailureKind::Storage: notify(download_notice_cannot_save); break;
      case DownloadFailureKind::Body: break;  // the reply carries it; the page shows its own error
    }
    return std::unexpected(std::move(saved.error().text));
  }

  announce_finished_download(page, std::filesystem::path(*saved), params.language);
  return {};
}

}  // namespace orbitdesk
