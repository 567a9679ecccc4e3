/*
 * Helpers from which an HTTP request for the page is put together and its outcome described.
 * cookie_header_for_url joins the web view's cookies into an optional value, which append_header
 * can add to an owned header list or skip; the other functions turn a transfer's result or a
 * status code into text. They keep no state between calls.
 */
#include "app/invoke/page_http.h"

#include <cstdlib>

#include <fmt/format.h>

#include "shell/window.h"

namespace orbitdesk {

std::string curl_failure_text(const CurlErrorBuffer& buffer, CURLcode result) {
  // Only the first byte is looked at, and the client may leave the buffer untouched, so the caller
  // must zero it before the transfer.
  return buffer[0] ? std::string(buffer.data()) : std::string(curl_easy_strerror(result));
}

void append_header(CurlHeaderList& list, std::string_view name, const std::optional<std::string>& value) {
  if (!value) return;
  // "Name;" is the client's way of sending a header with an empty value.
  std::string line = value->empty() ? fmt::format("{};", name) : fmt::format("{}: {}", name, *value);
  // The client copies the line, so `line` may go at the end of this function. On failure it
  // returns null and leaves the old list as it was.
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (!grown) std::abort();  // out of memory
  // The grown list usually has the same head as before. Without the release, reset() would free
  // that head and leave the holder pointing at freed memory.
  list.release();
  list.reset(grown);
}

bool is_valid_header_value(std::string_view value) {
  // The byte is read as unsigned: in a signed char, UTF-8 bytes from 0x80 up would be negative and
  // fail the test against 0x20.
  for (unsigned char c : value)
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  return true;
}

std::optional<std::string> cookie_header_for_url(shell::Window& window, const shell::Url& target) {
  auto cookies = window.cookies_for_url(target.to_string());
  // None, not an empty text: append_header skips a missing value but would send an empty one.
  if (!cookies || cookies->empty()) return std::nullopt;
  std::string joined;
  for (const auto& cookie : *cookies) {
    if (!joined.empty()) joined += "; ";
    joined += cookie.name + "=" + cookie.value;
  }
  // One cookie with a control character drops the whole value, since a line break in it could
  // begin another header.
  if (!is_valid_header_value(joined)) return std::nullopt;
  return joined;
}

std::string http_status_text(long code) {
  struct Phrase {
    long code;
    const char* text;
  };
  static constexpr Phrase phrases[] = {
      {100, "Continue"}, {101, "Switching Protocols"}, {102, "Processing"}, {103, "Early Hints"},
      {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {203, "Non Authoritative Information"},
      {204, "No Content"}, {205, "Reset Content"}, {206, "Partial Content"}, {207, "Multi-Status"},
      {208, "Already Reported"}, {226, "IM Used"},
      {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
      {304, "Not Modified"}, {305, "Use Proxy"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"},
      {400, "Bad Request"}, {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"},
      {404, "Not Found"}, {405, "Method Not Allowed"}, {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"},
      {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Payload Too Large"},
      {414, "URI Too Long"}, {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"}, {418, "I'm a teapot"}, {421, "Misdirected Request"},
      {422, "Unprocessable Entity"}, {423, "Locked"}, {424, "Failed Dependency"}, {426, "Upgrade Required"},
      {428, "Precondition Required"}, {429, "Too Many Requests"}, {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
      {503, "Service Unavailable"}, {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"}, {507, "Insufficient Storage"}, {508, "Loop Detected"},
      {510, "Not Extended"}, {511, "Network Authentication Required"},
  };
  for (const auto& phrase : phrases)
    if (phrase.code == code) return fmt::format("{} {}", code, phrase.text);
  return fmt::format("{} <unknown status code>", code);
}

}  // namespace orbitdesk
