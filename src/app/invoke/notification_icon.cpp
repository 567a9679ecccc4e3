/*
 * Turns an icon address into a PNG file under the user's runtime folder and reports its path or an
 * error text through done. A data: address is decoded on a pool thread; another address must share
 * the page's origin, is fetched on the transfer thread and goes back to the pool for decoding.
 * Both ways end in write_icon. The files share one locked set of paths: a path enters it before
 * its content is written and leaves it on removal, and an exit handler deletes what is left.
 */
#include "app/invoke/notification_icon.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <unistd.h>
#include <utility>

#include <curl/curl.h>
#include <fmt/format.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>

#include "app/invoke/notification_icon_image.h"
#include "app/invoke/page_http.h"
#include "app/invoke/transfer_loop.h"
#include "shell/gobject_holder.h"
#include "shell/runtime.h"
#include "shell/url.h"
#include "shell/window.h"

namespace orbitdesk {

namespace {

using Loaded = std::expected<std::string, std::string>;
using LoadDone = std::function<void(Loaded)>;

// The files written and not yet removed, so that the exit removes the rest.
struct IconFiles {
  // Held across both the change to the set and the unlink that goes with it, since pool threads
  // and the exit handler use them.
  std::mutex lock;
  std::set<std::string> paths;
};

IconFiles& icon_files() {
  // Never destroyed: the exit handler below still reads it.
  static auto* files = new IconFiles;
  return *files;
}

void remove_remaining_icon_files() {
  IconFiles& files = icon_files();
  std::lock_guard hold(files.lock);
  for (const auto& path : files.paths) g_unlink(path.c_str());
  files.paths.clear();
}

void keep_track_of(const std::string& path) {
  static std::once_flag once;
  std::call_once(once, [] { std::atexit(remove_remaining_icon_files); });
  IconFiles& files = icon_files();
  std::lock_guard hold(files.lock);
  files.paths.insert(path);
}

// The address as a message names it: a data: address by its type alone.
std::string shown_address(const std::string& address) {
  constexpr std::size_t longest = 200;
  std::string shown = address;
  // "data:image/png;base64,iVBO" is shown as "data:image/png;base64,…", which keeps the payload
  // out of the message.
  if (g_ascii_strncasecmp(address.c_str(), "data:", 5) == 0) shown = address.substr(0, address.find(',')) + ",…";
  if (shown.size() > longest) shown = shown.substr(0, longest) + "…";
  return shown;
}

// Decodes first and saves the result as PNG, so the .png name fits whatever format came in and
// undecodable bytes leave no file.
Loaded write_icon(const std::string& folder_name, std::span<const unsigned char> bytes) {
  auto pixbuf = decode_icon(bytes);
  if (!pixbuf) return std::unexpected(pixbuf.error());

  gchar* raw_png = nullptr;
  gsize png_size = 0;
  GError* raw_error = nullptr;
  if (!gdk_pixbuf_save_to_buffer(pixbuf->get(), &raw_png, &png_size, "png", &raw_error, nullptr))
    return std::unexpected(fmt::format("cannot make a PNG of it: {}", shell::take_error_text(raw_error)));
  shell::GText png(raw_png);

  const std::string folder = std::string(g_get_user_runtime_dir()) + "/" + folder_name;
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0)
    return std::unexpected(fmt::format("cannot make the folder {}: {}", folder, std::strerror(errno)));
  // mkstemps replaces the six X's in place, so path then holds the real name. The 4 passed to it
  // is the length of ".png"; a different ending needs a different number.
  std::string path = folder + "/notification-icon-XXXXXX.png";
  // The name is reserved by creating the file; GLib then writes it whole.
  const int fd = mkstemps(path.data(), 4);
  if (fd < 0) return std::unexpected(fmt::format("cannot make a file in {}: {}", folder, std::strerror(errno)));
  close(fd);
  // Must come before the write: remove_notification_icon deletes only paths found in the set, so
  // after a failed write an unlisted file would stay behind.
  keep_track_of(path);
  if (!g_file_set_contents_full(path.c_str(), png.get(), static_cast<gssize>(png_size), G_FILE_SET_CONTENTS_NONE,
                                0600, &raw_error)) {
    remove_notification_icon(path);
    return std::unexpected(fmt::format("cannot write {}: {}", path, shell::take_error_text(raw_error)));
  }
  return path;
}

// One icon's request and what its handle points at, until it has ended.
struct IconFetch {
  CurlEasyHolder easy;
  CurlHeaderList headers;
  std::string url;
  std::string body;
  bool too_large = false;
  CurlErrorBuffer error_text{};

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self_pointer) {
    auto& self = *static_cast<IconFetch*>(self_pointer);
    const std::size_t length = size * count;
    // A body of exactly the limit passes; one byte more drops the whole chunk. Returning 0 makes
    // curl end the transfer with a write error, so too_large records the real reason.
    if (self.body.size() + length > notification_icon_max_bytes) {
      self.too_large = true;
      return 0;
    }
    self.body.append(data, length);
    return length;
  }
};

// Blocks while the web view is asked for the page's address and cookies.
void fetch_icon(shell::Window& window, const shell::Url& address, std::string folder_name,
                std::function<void(std::string)> failed, LoadDone done) {
  auto page = window.url();
  if (!page) return failed(fmt::format("the page's address is unknown: {}", page.error()));
  auto page_url = shell::Url::parse(*page);
  // Checked before the cookies are read, so they are sent only to the page's own origin. If the
  // page's address does not parse, the message shows its raw text.
  if (!page_url || !page_url->same_origin(address))
    return failed(fmt::format("not an address of the page's own site {}", page_url ? page_url->origin() : *page));

  auto fetch = std::make_shared<IconFetch>();
  fetch->easy.reset(curl_easy_init());
  if (!fetch->easy) return failed("cannot create an HTTP request");
  append_header(fetch->headers, "Cookie", cookie_header_for_url(window, address));
  fetch->url = address.to_string();
  CURL* handle = fetch->easy.get();
  curl_easy_setopt(handle, CURLOPT_URL, fetch->url.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect could lead off the page's site.
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS,
                   static_cast<long>(std::chrono::milliseconds(notification_icon_time_limit).count()));
  // Ends a response early when it declares a larger size; on_body still counts what arrives, for
  // one that declares none.
  curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(notification_icon_max_bytes));
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, fetch->headers.get());
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, fetch->error_text.data());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &IconFetch::on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, fetch.get());
  // The callback owns fetch, so the header list, error buffer and body that the handle points at
  // last until the request has ended.
  TransferLoop::get().add(handle, [fetch, folder_name = std::move(folder_name), failed = std::move(failed),
                                   done = std::move(done)](CURLcode result) {
    long status = 0;
    curl_easy_getinfo(fetch->easy.get(), CURLINFO_RESPONSE_CODE, &status);
    // Size is tested first: a transfer stopped by on_body also has a failing result and would
    // otherwise be reported as a write error.
    if (fetch->too_large || result == CURLE_FILESIZE_EXCEEDED) return failed(icon_too_large());
    if (result != CURLE_OK) return failed(curl_failure_text(fetch->error_text, result));
    // Redirects are not followed, so a 302 ends here as a failure too.
    if (status < 200 || status > 299) return failed(fmt::format("HTTP status {}", http_status_text(status)));
    // Decoding is work of its own: not on the transfer thread.
    shell::runtime().spawn_blocking([fetch, folder_name, failed, done] {
      auto written = write_icon(folder_name, std::span(reinterpret_cast<const unsigned char*>(fetch->body.data()),
                                                       fetch->body.size()));
      if (!written) return failed(written.error());
      done(std::move(*written));
    });
  });
}

}  // namespace

// Returns without waiting; done runs later on a pool thread, or on the transfer thread when the
// request itself fails.
void load_notification_icon(std::shared_ptr<shell::Window> window, std::string folder_name, IconAddress address,
                            LoadDone done) {
  shell::runtime().spawn_blocking([window = std::move(window), folder_name = std::move(folder_name),
                                   address = std::move(address), done = std::move(done)] {
    auto failed = [done, shown = shown_address(address.text)](std::string reason) {
      done(std::unexpected(fmt::format("{}: {}", shown, reason)));
    };
    if (address.url.scheme() != "data") return fetch_icon(*window, address.url, folder_name, failed, done);

    auto bytes = data_address_bytes(address.text);
    if (!bytes) return failed(bytes.error());
    auto written = write_icon(folder_name, *bytes);
    if (!written) return failed(written.error());
    done(std::move(*written));
  });
}

void remove_notification_icon(std::string path) {
  shell::runtime().spawn_blocking([path = std::move(path)] {
    IconFiles& files = icon_files();
    std::lock_guard hold(files.lock);
    // erase returns 0 for a path that is not in the set, so a second call for the same icon, or
    // one for a file not written here, deletes nothing.
    if (files.paths.erase(path)) g_unlink(path.c_str());
  });
}

}  // namespace orbitdesk
