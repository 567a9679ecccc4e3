#include "shell/plugins/opener.h"

#include <functional>
#include <memory>

#include <fmt/format.h>
#include <gio/gio.h>

#include "shell/gobject_holder.h"
#include "shell/invoke.h"
#include "shell/plugins/open_rule.h"
#include "shell/runtime.h"
#include "shell/session_bus.h"

namespace shell {

namespace {

Status launch_default(const char* uri) {
  GError* raw_error = nullptr;
  if (g_app_info_launch_default_for_uri(uri, nullptr, &raw_error)) return {};
  OwnedGError error(raw_error);
  return std::unexpected(std::string(error->message));
}

// The folder of `path` with the default handler, the next best thing to the
// file manager's own request, which failed with `manager_error`.
void open_folder(const std::string& path, const std::string& folder_uri, const std::string& manager_error,
                 std::function<void(Status)> done) {
  struct Pending {
    std::string path;
    std::string manager_error;
    std::function<void(Status)> done;
  };
  g_app_info_launch_default_for_uri_async(
      folder_uri.c_str(), nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GError* raw_error = nullptr;
        if (g_app_info_launch_default_for_uri_finish(result, &raw_error)) return pending->done({});
        OwnedGError error(raw_error);
        pending->done(std::unexpected(fmt::format("Failed to show {} in its folder: {} (file manager: {})",
                                                  pending->path, error->message, pending->manager_error)));
      },
      new Pending{path, manager_error, std::move(done)});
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

void reveal_item_in_dir(const std::string& path, std::function<void(Status)> done) {
  if (path.empty()) return done(std::unexpected(std::string("No path to reveal")));
  // A relative path is taken against the working folder, as the shell would.
  GObjectHolder<GFile> file(g_file_new_for_path(path.c_str()));
  GObjectHolder<GFile> parent(g_file_get_parent(file.get()));
  const std::string file_uri = GText(g_file_get_uri(file.get())).get();
  const std::string folder_uri = GText(g_file_get_uri(parent ? parent.get() : file.get())).get();
  auto shared_done = std::make_shared<std::function<void(Status)>>(std::move(done));
  auto fall_back = [path, folder_uri, shared_done](const std::string& manager_error) {
    open_folder(path, folder_uri, manager_error, std::move(*shared_done));
  };
  call_session_bus(
      BusMethod{"org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                "ShowItems", nullptr},
      [file_uri] {
        const gchar* uris[] = {file_uri.c_str(), nullptr};
        return g_variant_new("(^ass)", uris, "");
      },
      [fall_back](Status sent) {
        if (!sent) fall_back(sent.error());
      },
      [fall_back, shared_done](BusReply shown) {
        if (shown) return (*shared_done)({});
        fall_back(shown.error());
      });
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
    reveal_item_in_dir(*path, [invoke](Status shown) {
      if (shown)
        invoke.resolve(nullptr);
      else
        invoke.reject(shown.error());
    });
    return true;
  }
  return false;
}

}  // namespace shell
