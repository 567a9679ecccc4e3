/*
 * Answers the web views' requests for the application's own pages from the asset table in memory,
 * and decides which addresses count as local. serve_local_content ties handle_request to the
 * scheme; a request then passes the address check, has its path decoded and looked up, and ends as
 * either the asset with the configured security headers or a plain-text 404. is_local_content is
 * the shared test, which the page bridge also uses to classify a caller's address.
 * resolve_webview_url turns a window's configured target into the address to load.
 */
#include "shell/local_content.h"

#include <string>

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "shell/application.h"
#include "shell/gobject_holder.h"

namespace shell {

namespace {

// The exact path wins, and only a path ending in a slash gets a second try: "/docs/" can give
// "/docs/index.html", while "/docs" without an entry of its own gives null. The result points into
// the table, so it is good only as long as the table's entry is.
const Asset* find_asset(const AssetTable& assets, const std::string& path) {
  auto it = assets.find(path);
  if (it != assets.end()) return &it->second;
  // A folder address serves the folder's index page, as a web server would.
  if (path.empty() || path.back() == '/') {
    it = assets.find(path + "index.html");
    if (it != assets.end()) return &it->second;
  }
  return nullptr;
}

void finish_with_status(WebKitURISchemeRequest* request, guint status, std::string_view body) {
  // The stream may be read after this function has returned, so it gets its own copy of the body,
  // released with g_free.
  auto bytes = adopt_ref(g_memory_input_stream_new_from_data(g_memdup2(body.data(), body.size()),
                                                             static_cast<gssize>(body.size()), g_free));
  auto response = adopt_ref(webkit_uri_scheme_response_new(bytes.get(), static_cast<gint64>(body.size())));
  webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), "text/plain; charset=utf-8");
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void handle_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& app = *static_cast<const Application*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // The scheme is registered without a host, so a request for another host also arrives here and
  // gets a 404.
  if (!is_local_content(uri ? uri : "")) {
    finish_with_status(request, SOUP_STATUS_NOT_FOUND, "not found");
    return;
  }
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  // The lookup needs decoded text: "/my%20page.html" looks for "/my page.html". A path that cannot
  // be decoded ends up as "/".
  GText decoded(g_uri_unescape_string(raw_path ? raw_path : "/", nullptr));
  std::string path = decoded ? decoded.get() : "";
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');

  const Asset* asset = find_asset(app.context().assets, path);
  if (!asset) {
    finish_with_status(request, SOUP_STATUS_NOT_FOUND, "not found");
    return;
  }
  // The asset bytes are compiled into the program and live as long as it.
  auto stream = adopt_ref(g_memory_input_stream_new_from_data(asset->bytes.data(),
                                                              static_cast<gssize>(asset->bytes.size()), nullptr));
  auto response = adopt_ref(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(asset->bytes.size())));
  webkit_uri_scheme_response_set_status(response.get(), SOUP_STATUS_OK, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), asset->mime_type.c_str());

  const SecurityConfig& security = app.context().config.security;
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Pages read the type from the headers (fetch), the engine from the response.
  soup_message_headers_replace(headers, "Content-Type", asset->mime_type.c_str());
  for (const auto& [name, value] : security.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  // Replaces instead of appending, so a policy among the configured headers gives way to the csp
  // setting.
  if (security.csp) soup_message_headers_replace(headers, "Content-Security-Policy", security.csp->c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers

  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void serve_local_content(WebKitWebContext* context, const Application& app) {
  const std::string scheme(local_content_scheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), handle_request, const_cast<Application*>(&app),
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // A secure context (like https), reachable by fetch from its own pages.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

bool is_local_content(std::string_view url) {
  const std::string text(url);
  GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return false;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  // Both comparisons ignore ASCII case, and they must come before the unref because scheme and
  // host point into the parsed address.
  bool local = scheme && host && g_ascii_strcasecmp(scheme, std::string(local_content_scheme).c_str()) == 0 &&
               g_ascii_strcasecmp(host, std::string(local_content_host).c_str()) == 0;
  g_uri_unref(parsed);
  return local;
}

std::string resolve_webview_url(const WebviewUrl& url) {
  if (const auto* external = std::get_if<ExternalUrl>(&url)) return external->url;
  const std::string& path = std::get<AppUrl>(url).path;
  // A text that names its own scheme is an address already.
  if (g_uri_peek_scheme(path.c_str())) return path;
  // The base goes in front of what is left, so "/settings.html" and "settings.html" give the same
  // address.
  std::string_view relative = path;
  while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
  return std::string(local_content_base) + std::string(relative);
}

}  // namespace shell
