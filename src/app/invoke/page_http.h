#pragma once
// What the HTTP requests made on the page's behalf share (a download, a
// notification icon): the page's cookies for an address, the text of a
// status code, and owning holders for the HTTP client's handles.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <curl/curl.h>

#include "shell/url.h"

namespace shell {
class Window;
}

namespace orbitdesk {

struct CurlEasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct CurlListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
// One request's handle, and the header list it points at.
using CurlEasyHolder = std::unique_ptr<CURL, CurlEasyCleanup>;
using CurlHeaderList = std::unique_ptr<curl_slist, CurlListFree>;

// Where the client writes why a transfer failed (CURLOPT_ERRORBUFFER).
using CurlErrorBuffer = std::array<char, CURL_ERROR_SIZE>;
// Why a transfer that ended with `result` failed: the client's own words
// when it left any in `buffer`, else the text of the code.
std::string curl_failure_text(const CurlErrorBuffer& buffer, CURLcode result);

// Adds the header `name` with `value` to `list`; nothing when there is no
// value, and "Name;" (the client's way of sending an empty value) for an
// empty one.
void append_header(CurlHeaderList& list, std::string_view name, const std::optional<std::string>& value);

// No control character other than the tab.
bool is_valid_header_value(std::string_view value);

// The web view's cookies for `target` as one Cookie value ("a=1; b=2"), or
// none when it has none or cannot be asked.
std::optional<std::string> cookie_header_for_url(shell::Window& window, const shell::Url& target);

// "404 Not Found"; "599 <unknown status code>" without a standard phrase.
std::string http_status_text(long code);

}  // namespace orbitdesk
