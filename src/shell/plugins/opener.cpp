#include "shell/plugins/opener.h"

#include <functional>
#include <memory>
#include <utility>

#include <fmt/format.h>
#include <gio/gio.h>

#include "shell/gobject_holder.h"
#include "shell/gui_thread.h"
#include "shell/invoke.h"
#include "shell/plugins/open_rule.h"
#include "shell/plugins/plugin_command.h"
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

// How long a reveal waits for the desktop before it tells its caller that
// the file was not shown. A file manager that answers later may still show it.
constexpr guint reveal_deadline_s = 25;

// One reveal under way, on the GUI thread. Whichever comes first answers the
// caller: the desktop's outcome or the deadline.
struct Reveal {
  std::string path;
  std::string folder_uri;
  std::function<void(Status)> done;  // empty once answered
  guint deadline = 0;

  bool answered() const { return !done; }

  void answer(Status status) {
    if (answered()) return;
    auto reply = std::exchange(done, {});
    // Removing the source may drop the last hold on this reveal.
    if (deadline != 0) g_source_remove(std::exchange(deadline, 0));
    reply(std::move(status));
  }
};

using SharedReveal = std::shared_ptr<Reveal>;

// Errors that say no file manager took the request: nobody serves the name,
// it could not be started, what serves it lacks the method, or the bus went
// away. Anything else is the file manager's own answer.
bool no_file_manager(const GError* error) {
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED)) return true;
  if (error->domain != G_DBUS_ERROR) return false;
  switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_UNKNOWN_METHOD:
    case G_DBUS_ERROR_UNKNOWN_OBJECT:
    case G_DBUS_ERROR_UNKNOWN_INTERFACE:
    case G_DBUS_ERROR_NO_REPLY:
    case G_DBUS_ERROR_DISCONNECTED:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FORK_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
    case G_DBUS_ERROR_SPAWN_CONFIG_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
    case G_DBUS_ERROR_SPAWN_FILE_INVALID:
    case G_DBUS_ERROR_SPAWN_NO_MEMORY:
      return true;
    default:
      return false;
  }
}

// The folder with the default handler, the next best thing when no file
// manager took the request, which failed with `manager_error`.
void open_folder(const SharedReveal& reveal, const std::string& manager_error) {
  struct Pending {
    SharedReveal reveal;
    std::string manager_error;
  };
  g_app_info_launch_default_for_uri_async(
      reveal->folder_uri.c_str(), nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GError* raw_error = nullptr;
        if (g_app_info_launch_default_for_uri_finish(result, &raw_error)) return pending->reveal->answer({});
        OwnedGError error(raw_error);
        pending->reveal->answer(
            std::unexpected(fmt::format("Failed to show {} in its folder: {} (file manager: {})", pending->reveal->path,
                                        error->message, pending->manager_error)));
      },
      new Pending{reveal, manager_error});
}

void on_items_shown(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<SharedReveal> reveal(static_cast<SharedReveal*>(data));
  GError* raw_error = nullptr;
  VariantHolder reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error));
  OwnedGError error(raw_error);
  // Past the deadline the caller has its answer; opening the folder now
  // would show what it was told was not shown.
  if ((*reveal)->answered()) return;
  if (reply) return (*reveal)->answer({});
  if (no_file_manager(error.get())) return open_folder(*reveal, error->message);
  (*reveal)->answer(
      std::unexpected(fmt::format("Failed to show {} in its folder: {}", (*reveal)->path, error->message)));
}

gboolean on_reveal_deadline(gpointer data) {
  Reveal& reveal = **static_cast<SharedReveal*>(data);
  reveal.deadline = 0;  // this source ends with this call
  reveal.answer(std::unexpected(fmt::format(
      "Failed to show {} in its folder: the file manager did not answer within {} s", reveal.path, reveal_deadline_s)));
  return G_SOURCE_REMOVE;
}

// Runs `work` on the blocking pool and answers the page with its outcome.
void reply_from_pool(const Invoke& invoke, std::function<Status()> work) {
  runtime().spawn_blocking([invoke, work = std::move(work)] { reply_with(invoke, work()); });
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
  auto reveal = std::make_shared<Reveal>(
      Reveal{path, GText(g_file_get_uri(parent ? parent.get() : file.get())).get(), std::move(done), 0});
  std::string file_uri = GText(g_file_get_uri(file.get())).get();
  on_gui([reveal, file_uri = std::move(file_uri)] {
    reveal->deadline =
        g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, reveal_deadline_s, on_reveal_deadline, new SharedReveal(reveal),
                                   [](gpointer data) { delete static_cast<SharedReveal*>(data); });
    with_session_bus([reveal, file_uri](BusConnection bus) {
      if (reveal->answered()) return;
      if (!bus) return open_folder(reveal, bus.error());
      const gchar* uris[] = {file_uri.c_str(), nullptr};
      // The call's own timeout only frees it once the deadline has answered.
      g_dbus_connection_call(*bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                             "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                             G_DBUS_CALL_FLAGS_NONE, (reveal_deadline_s + 5) * 1000, nullptr, on_items_shown,
                             new SharedReveal(reveal));
    });
  });
}

namespace {

void run_open_url(Invoke& invoke) {
  auto url = invoke.arg_string("url");
  if (refused(invoke, url)) return;
  // Pages reach this command only when an embedder admits it; even then an
  // address from a page must not name a local file or an arbitrary handler.
  if (refused(invoke, check_open_address(*url))) return;
  reply_from_pool(invoke, [url = *url] { return open_url(url); });
}

void run_reveal_item_in_dir(Invoke& invoke) {
  auto path = invoke.arg_string("path");
  if (refused(invoke, path)) return;
  reveal_item_in_dir(*path, [invoke](const Status& shown) { reply_with(invoke, shown); });
}

}  // namespace

bool OpenerPlugin::handle_command(const std::string& command, Invoke& invoke) {
  static constexpr PluginCommand<> commands[] = {
      {"open_url", run_open_url},
      {"reveal_item_in_dir", run_reveal_item_in_dir},
  };
  return run_command(commands, command, invoke);
}

}  // namespace shell
