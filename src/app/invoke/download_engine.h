#pragma once
// The HTTP side of "download_file": one shared client, the request headers a
// browser would send for the page (cookies, user agent, referrer), redirects
// followed here, and the body streamed into a file that appears under its
// final name only when complete.
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/url.h"

namespace orbitdesk {

// The process's one HTTP client for downloads: its connections, name lookups
// and TLS sessions are kept for reuse by every download.
class DownloadHttpClient;

// The client, built on first use; a failed build is kept and every later
// download gets the same text ("Failed to build download HTTP client: ...").
std::expected<std::shared_ptr<DownloadHttpClient>, std::string> get_download_http_client();

// The page address as referrer base, normalised, but only when the web view
// currently shows an http(s) page of the same origin.
std::optional<std::string> same_origin_page_url(const std::optional<std::string>& page_url,
                                                const std::optional<std::string>& current_url);

// The Referer for `target` under strict-origin-when-cross-origin, or none.
std::optional<std::string> referrer_for(const std::optional<std::string>& base, const shell::Url& target);

struct DownloadRequestHeaders {
  std::optional<std::string> cookie;
  std::optional<std::string> user_agent;
  std::optional<std::string> referer;
};
DownloadRequestHeaders download_request_headers(const std::optional<std::string>& cookie,
                                                const std::optional<std::string>& user_agent,
                                                const std::optional<std::string>& referrer_base,
                                                const shell::Url& target);

// Which notice a failure calls for: the address, the network or the server
// (Request), the folder or the file (Storage), or a body that broke off
// (Body, which the page already hears about through the reply).
enum class DownloadFailureKind { Request, Storage, Body };
struct DownloadFailure {
  DownloadFailureKind kind;
  std::string text;
};

// What a download ends with: the path the file was saved under, or the failure.
using DownloadDone = std::function<void(std::expected<std::string, DownloadFailure>)>;

// The Cookie value to send to an address of the chain, or none; asked once
// per request, never on the transfer thread.
using DownloadCookies = std::function<std::optional<std::string>(const shell::Url& target)>;

// Starts fetching `first` (following at most 10 redirects). The first free
// variant of `wanted_path` is claimed at once; once the final response has a
// 2xx status the body is written under a hidden temporary name beside it and
// moved to that name only when complete, so nothing is left under either name
// when the download fails. Blocks only while `cookies` is asked (the web
// view's cookies wait for the GUI thread: call it off that thread); the
// transfer itself runs on the process's one transfer thread, where `done`
// runs (or on the calling thread when the download fails before any request).
void start_download_to_file(const DownloadHttpClient& client, DownloadCookies cookies, shell::Url first,
                            std::optional<std::string> user_agent, std::optional<std::string> referrer_base,
                            std::string_view wanted_path, DownloadDone done);

// For the exit of the program: ends every transfer, removes every file being
// written and refuses new downloads. Returns at once.
void stop_downloads();

}  // namespace orbitdesk
