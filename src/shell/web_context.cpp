/*
 * Builds the engine context for one choice of storage and proxy: it picks the data manager,
 * creates the context on it, then sets cookies and proxy on the manager before the shell's own
 * services are attached. A bad proxy address is the one error, found before anything is created.
 */
#include "shell/web_context.h"

#include <filesystem>

#include <fmt/format.h>
#include <webkit2/webkit2.h>

#include "shell/application.h"
#include "shell/engine_downloads.h"
#include "shell/local_content.h"

namespace shell {

std::expected<GObjectHolder<WebKitWebContext>, std::string> create_web_context(const WebContextKey& key,
                                                                               Application& app) {
  if (!key.proxy_url.empty() && !g_uri_is_valid(key.proxy_url.c_str(), G_URI_FLAGS_NONE, nullptr))
    return std::unexpected(fmt::format("invalid proxy address '{}'", key.proxy_url));

  // Stays null when the key asks for neither private nor custom storage; the context then uses its
  // default manager. Incognito wins over a data directory.
  GObjectHolder<WebKitWebsiteDataManager> data;
  if (key.incognito) {
    data = adopt_ref(webkit_website_data_manager_new_ephemeral());
  } else if (!key.data_directory.empty()) {
    const std::filesystem::path folder = key.data_directory;
    const std::string cache = (folder / "cache").string();
    data = adopt_ref(webkit_website_data_manager_new("base-data-directory", key.data_directory.c_str(),
                                                     "base-cache-directory", cache.c_str(), nullptr));
  }
  auto context = adopt_ref(data ? webkit_web_context_new_with_website_data_manager(data.get())
                                : webkit_web_context_new());
  // Owned by the context, so it is used without a reference of its own.
  WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(context.get());

  if (!key.incognito && !key.data_directory.empty()) {
    // Cookies outlive the run, as in a browser profile.
    const std::string cookies = (std::filesystem::path(key.data_directory) / "cookies.sqlite").string();
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                                 cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  if (!key.proxy_url.empty()) {
    // The settings are ours to free after the call; the null argument means that no host bypasses
    // the proxy.
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(key.proxy_url.c_str(), nullptr);
    webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
  }
  serve_local_content(context.get(), app);
  watch_engine_downloads(context.get(), app);
  return context;
}

}  // namespace shell
