/*
 * Carries one page download from the request to the closing toast. The steps that can fail early
 * (the folder, the path, the address and the shared client) run in order on the calling thread.
 * After them the engine takes over with two callbacks: one fetches cookies, the other turns the
 * result into a notice and the page's reply. Both hold the window, since they may run after
 * start_download_file has returned.
 */
#include "app/invoke/download.h"

#include <filesystem>
#include <future>
#include <optional>

#include <fmt/format.h>
#include <glib.h>

#include "app/invoke/download_engine.h"
#include "app/invoke/page_http.h"
#include "app/window/download_folder.h"
#include "shell/app.h"
#include "shell/url.h"
#include "shell/window.h"
#include "util/download_file_name.h"
#include "util/download_notice.h"

namespace orbitdesk {

namespace {

void notify(shell::Window& page, std::uint8_t notice, const std::optional<std::string>& language) {
  show_toast(page, download_message(notice, language));
}

}  // namespace

void start_download_file(std::shared_ptr<shell::Window> window, shell::App& app, DownloadFileParams params,
                         std::function<void(std::expected<void, std::string>)> done) {
  shell::Window& page = *window;
  const std::optional<std::string> language = params.language;
  auto fail = [&](std::string text) { done(std::unexpected(std::move(text))); };

  notify(page, download_notice_started, language);

  auto folder = resolve_download_dir(app);
  if (!folder) {
    notify(page, download_notice_cannot_save, language);
    return fail(folder.error());
  }

  // The name is the page's alone: neither redirects nor response headers change it.
  const std::string path = (*folder / download_file_name(params.filename)).string();
  if (!g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr))
    return fail("Invalid output path");

  auto address = shell::Url::parse(params.url);
  if (!address) return fail(fmt::format("Invalid URL: {}", address.error()));

  // If the window cannot tell its address, current_url stays empty, same_origin_page_url yields
  // nothing and the download goes out without a Referer.
  std::optional<std::string> current_url;
  if (auto current = page.url()) current_url = std::move(*current);
  std::optional<std::string> referrer_base = same_origin_page_url(params.page_url, current_url);

  auto client = get_download_http_client();
  if (!client) {
    notify(page, download_notice_failed, language);
    return fail(client.error());
  }

  // Takes done over from here, so fail, which refers to the same object, must not be called below
  // this line. A toast, where there is one, is shown before done runs.
  auto ended = [window, language, done = std::move(done)](std::expected<std::string, DownloadFailure> saved) {
    shell::Window& page = *window;
    if (!saved) {
      switch (saved.error().kind) {
        case DownloadFailureKind::Request: notify(page, download_notice_failed, language); break;
        case DownloadFailureKind::Storage: notify(page, download_notice_cannot_save, language); break;
        case DownloadFailureKind::Body: break;  // the reply carries it; the page shows its own error
      }
      return done(std::unexpected(std::move(saved.error().text)));
    }
    announce_finished_download(page, std::filesystem::path(*saved), language);
    done({});
  };
  auto cookies = [window](const shell::Url& target) { return cookie_header_for_url(*window, target); };
  start_download_to_file(**client, std::move(cookies), std::move(*address), params.user_agent,
                         std::move(referrer_base), path, std::move(ended));
}

// Turns the callback into a wait: done fills the promise and get() returns its value. The lambda
// may refer to the local outcome because this frame stays until then. On the thread that is to run
// done, the wait would never end.
std::expected<void, std::string> download_file(std::shared_ptr<shell::Window> window, shell::App& app,
                                               DownloadFileParams params) {
  std::promise<std::expected<void, std::string>> outcome;
  auto result = outcome.get_future();
  start_download_file(std::move(window), app, std::move(params),
                      [&outcome](std::expected<void, std::string> ended) { outcome.set_value(std::move(ended)); });
  return result.get();
}

}  // namespace orbitdesk
