#include "shell/engine_downloads.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <webkit2/webkit2.h>

#include "shell/application.h"
#include "shell/gobject_holder.h"
#include "shell/webview_window.h"

namespace shell {

namespace {

// What one download needs to reach its handler until it ends; the handler
// hears of the end even when its window has closed in the meantime.
struct DownloadTracking {
  Application* app;
  std::shared_ptr<WebViewWindow> window;
  std::function<bool(Window& window, DownloadEvent event)> handler;
  std::string url;
  std::uint64_t id;
  std::optional<std::string> destination;
  bool vetoed = false;
  bool failed = false;
};

constexpr const char* tracking_key = "shell-download";

DownloadTracking& tracking_of(gpointer data) { return *static_cast<DownloadTracking*>(data); }

std::string download_url(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

// Where the engine would put a file: the user's download folder, else home.
std::filesystem::path download_folder(const Application& app) {
  if (auto folder = app.path().download_dir()) return *folder;
  if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return folder;
  return g_get_home_dir();
}

// The suggested name is the server's: keep its last component only.
std::string safe_file_name(const char* suggested) {
  GText base(g_path_get_basename(suggested && *suggested ? suggested : "download"));
  std::string name = base ? base.get() : "";
  if (name.empty() || name == "." || name == ".." || name == "/") return "download";
  return name;
}

gboolean on_decide_destination(WebKitDownload* download, const char* suggested, gpointer data) {
  DownloadTracking& tracking = tracking_of(data);
  DownloadRequested request{tracking.url, (download_folder(*tracking.app) / safe_file_name(suggested)).string(),
                            tracking.id};
  const bool go_ahead = tracking.handler(*tracking.window, &request);
  if (!go_ahead || request.destination.empty()) {
    tracking.vetoed = true;
    webkit_download_cancel(download);
    return TRUE;
  }
  tracking.destination = request.destination;
  // The engine takes the destination as a file address.
  GText uri(g_filename_to_uri(request.destination.c_str(), nullptr, nullptr));
  if (!uri) {
    // Accepted by the handler, so it hears of the end (a failure) and can
    // let go of what it set aside for this download.
    webkit_download_cancel(download);
    return TRUE;
  }
  webkit_download_set_destination(download, uri.get());
  return TRUE;
}

void on_failed(WebKitDownload*, GError*, gpointer data) { tracking_of(data).failed = true; }

void on_finished(WebKitDownload* download, gpointer data) {
  DownloadTracking& tracking = tracking_of(data);
  // A download its handler refused never started, as far as it is concerned.
  if (tracking.vetoed) return;
  std::optional<std::string> path = tracking.destination;
  if (!path) {
    if (const char* destination = webkit_download_get_destination(download)) {
      GText file(g_filename_from_uri(destination, nullptr, nullptr));
      path = file ? std::string(file.get()) : std::string(destination);
    }
  }
  tracking.handler(*tracking.window, DownloadFinished{tracking.url, path, !tracking.failed, tracking.id});
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  auto window = view ? WebViewWindow::of_view(view) : nullptr;
  // Without a handler the engine's own behaviour stands.
  if (!window || !window->handlers().download) return;
  // Only the GUI thread raises this signal, so a plain counter will do.
  static std::uint64_t last_id = 0;
  auto* tracking = new DownloadTracking{static_cast<Application*>(data), window, window->handlers().download,
                                        download_url(download), ++last_id};
  g_object_set_data_full(G_OBJECT(download), tracking_key, tracking,
                         [](gpointer data) { delete static_cast<DownloadTracking*>(data); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), tracking);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), tracking);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), tracking);
}

}  // namespace

void watch_engine_downloads(WebKitWebContext* context, Application& app) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &app);
}

}  // namespace shell
