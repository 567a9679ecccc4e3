#include "shell/plugins/opener.h"

#include <functional>
#include <memory>

#include <fmt/format.h>
#include <gio/gio.h>

#include "shell/gobject_holder.h"
#include "shell/invoke.h"
#include "shell/plugins/open_rule.h"
#include "shell/runtime.h"

namespace shell {

namespace {

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

Status launch_default(const char* uri) {
  GError* raw_error = nullptr;
  if (g_app_info_launch_default_for_uri(uri, nullptr, &raw_error)) return {};
  GErrorPtr error(raw_error);
  return std::unexpected(std::string(error->message));
}

// The file manager's own "show this file selected" request.
Status show_items(const char* file_uri) {
  GError* raw_error = nullptr;
  GObjectHolder<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  if (!bus) {
    GErrorPtr error(raw_error);
    return std::unexpected(fmt::format("no session bus: {}", error->message));
  }
  const gchar* uris[] = {file_uri, nullptr};
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw_error);
  if (!reply) {
    GErrorPtr error(raw_error);
    return std::unexpected(std::string(error->message));
  }
  g_variant_unref(reply);
  return {};
}

// Runs `work` on the blocking pool and answers the page with its outcome.
void reply_from_pool(const Invoke& invoke, std::function<Status()> work) {
  runtime().spawn_blocking([invoke, work = std::move(work)] {
    auto done = work();
    if (done)
      invoke.resolve(nullptr);
    else
      invoke.reject(done.error());
  });
}

}  // namespace

Status open_url(const std::string& url) {
  if (url.empty()) return std::unexpected(std::string("No address to open"));
  auto launched = launch_default(url.c_str());
  if (!launched) return std::unexpected(fmt::format("Failed to open {}: {}", url, launched.error()));
  return {};
}

Status reveal_item_in_dir(const std::string& path) {
  if (path.empty()) return std::unexpected(std::string("No path to reveal"));
  // A relative path is taken against the working folder, as the shell would.
  GObjectHolder<GFile> file(g_file_new_for_path(path.c_str()));
  GText file_uri(g_file_get_uri(file.get()));
  auto shown = show_items(file_uri.get());
  if (shown) return {};

  // No file manager service: the folder alone is the next best thing.
  GObjectHolder<GFile> parent(g_file_get_parent(file.get()));
  GText folder_uri(g_file_get_uri(parent ? parent.get() : file.get()));
  auto opened = launch_default(folder_uri.get());
  if (opened) return {};
  return std::unexpected(fmt::format("Failed to show {} in its folder: {} (file manager: {})", path, opened.error(),
                                     shown.error()));
}

bool OpenerPlugin::handle_command(const std::string& command, Invoke& invoke) {
  if (command == "open_url") {
    auto url = invoke.arg_string("url");
    if (!url) {
      invoke.reject(url.error());
      return true;
    }
    // Pages reach this command only when an embedder admits it; even then an
    // address from a page must not name a local file or an arbitrary handler.
    if (auto allowed = check_open_address(*url); !allowed) {
      invoke.reject(allowed.error());
      return true;
    }
    reply_from_pool(invoke, [url = *url] { return open_url(url); });
    return true;
  }
  if (command == "reveal_item_in_dir") {
    auto path = invoke.arg_string("path");
    if (!path) {
      invoke.reject(path.error());
      return true;
    }
    reply_from_pool(invoke, [path = *path] { return reveal_item_in_dir(path); });
    return true;
  }
  return false;
}

}  // namespace shell
