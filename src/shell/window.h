#pragma once
// Web-view windows: one GTK window holding one WebKitGTK web view. Every
// operation may be called from any thread; off the GUI thread it is carried
// there, and queries wait for their answer.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shell/types.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace shell {

class App;
class Window;

// Where a web view starts: a text resolved against the local-content base
// ("appasset://localhost/"; a text that is itself an absolute address stays
// that address), or an absolute external address.
struct AppUrl {
  std::string path;
};
struct ExternalUrl {
  std::string url;
};
using WebviewUrl = std::variant<AppUrl, ExternalUrl>;
inline constexpr const char* local_content_base = "appasset://localhost/";
std::string resolve_webview_url(const WebviewUrl& url);

struct UserScript {
  std::string source;
  bool all_frames = false;  // false: the main frame only
};

// A counted reference to a native web view, released with the holder.
class WebViewRef {
 public:
  explicit WebViewRef(WebKitWebView* view);  // takes a new reference
  ~WebViewRef();
  WebViewRef(const WebViewRef&) = delete;
  WebViewRef& operator=(const WebViewRef&) = delete;
  WebKitWebView* get() const { return view_; }

 private:
  WebKitWebView* view_;
};

struct NewWindowFeatures {
  std::optional<LogicalSize> size;
  std::optional<LogicalPosition> position;
  std::shared_ptr<WebViewRef> opener;
};

struct NewWindowRequest {
  std::string url;  // the requested address
  NewWindowFeatures features;
};
// What a new-window handler answers: create with the window it built (whose
// web view must be related to the opener), or deny.
struct NewWindowResponse {
  std::shared_ptr<Window> window;  // null: deny
};

// One download's start and end carry the same id, unique for the run: two
// downloads of one address are told apart by it.
struct DownloadRequested {
  std::string url;
  std::string destination;  // proposed; the handler may replace it
  std::uint64_t id = 0;
};
struct DownloadFinished {
  std::string url;
  std::optional<std::string> path;
  bool success = false;
  std::uint64_t id = 0;
};
using DownloadEvent = std::variant<DownloadRequested*, DownloadFinished>;

enum class PageLoadKind { Started, Finished };
struct PageLoadEvent {
  std::string url;
  PageLoadKind kind;
};

struct WindowBuilderSettings;  // defined in window_builder.cpp

class WindowBuilder {
 public:
  WindowBuilder(App& app, std::string label, WebviewUrl url);
  ~WindowBuilder();
  WindowBuilder(WindowBuilder&&) noexcept;

  WindowBuilder& title(std::string title);
  WindowBuilder& visible(bool visible);
  WindowBuilder& user_agent(std::string user_agent);
  WindowBuilder& resizable(bool resizable);
  WindowBuilder& maximized(bool maximized);
  WindowBuilder& inner_size(LogicalSize size);
  WindowBuilder& min_inner_size(LogicalSize size);
  WindowBuilder& position(LogicalPosition position);
  WindowBuilder& always_on_top(bool on_top);  // also clears always-below
  WindowBuilder& incognito(bool incognito);   // an ephemeral web session
  // Off: drops reach the page as HTML drag-and-drop events.
  WindowBuilder& drag_drop_handler(bool enabled);
  WindowBuilder& initialization_script(UserScript script);  // in order
  // A channel `name` on which the window's pages post texts to `handler`
  // (GUI thread), out of sight of every page listener. Every frame can post
  // on it, page code included: the handler must tell the texts of the
  // window's own scripts from any other.
  WindowBuilder& script_channel(std::string name, std::function<void(const std::string& text)> handler);
  WindowBuilder& data_directory(std::string path);
  WindowBuilder& theme(std::optional<Theme> theme);
  WindowBuilder& decorations(bool decorated);
  WindowBuilder& additional_browser_args(std::string args);  // accepted, ignored
  WindowBuilder& proxy_url(std::string url);
  // Popups: size and position, and the new view related to the opener's.
  // The engine gives a related view its opener's content manager: it runs
  // the opener's page scripts and channels, and the scripts and channels
  // given to this builder (and the plugins') do not apply to it. The engine
  // itself loads the requested address into it.
  WindowBuilder& window_features(NewWindowFeatures features);
  WindowBuilder& on_new_window(std::function<NewWindowResponse(const NewWindowRequest&)> handler);
  WindowBuilder& on_navigation(std::function<bool(const std::string& url)> handler);
  // Requested: return false to veto; the handler may change the destination.
  WindowBuilder& on_download(std::function<bool(Window& window, DownloadEvent event)> handler);
  WindowBuilder& on_document_title_changed(std::function<void(Window& window, const std::string& title)> handler);
  WindowBuilder& on_page_load(std::function<void(Window& window, const PageLoadEvent& event)> handler);
  // Runs with the GTK window on the GUI thread during the build, after the
  // plugins have given the window its saved state and before the window is
  // laid out and its view starts its first page: the place for what GTK
  // takes only from a window that is not realized yet (a title bar).
  WindowBuilder& prepare_gtk_window(std::function<void(GtkWindow* window)> prepare);

  // Creates the window and its web view on the GUI thread, whatever the caller's thread.
  std::expected<std::shared_ptr<Window>, std::string> build();

 private:
  App* app_;
  std::unique_ptr<WindowBuilderSettings> settings_;
};

class Window : public std::enable_shared_from_this<Window> {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual App& app() const = 0;

  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status minimize() = 0;
  virtual Status unminimize() = 0;
  virtual Status maximize() = 0;
  virtual Status toggle_maximize() = 0;
  // From another thread, returns once the window state has changed (or at
  // once when it already is, or when the window manager does not answer in
  // time). On the GUI thread it returns once the change is requested: the
  // GUI thread never waits for the window manager.
  virtual Status set_fullscreen(bool fullscreen) = 0;
  virtual std::expected<bool, std::string> is_fullscreen() = 0;
  virtual std::expected<bool, std::string> is_visible() = 0;
  virtual std::expected<bool, std::string> is_minimized() = 0;
  virtual std::expected<bool, std::string> is_maximized() = 0;
  virtual Status set_focus() = 0;
  virtual Status set_title(std::string title) = 0;
  virtual std::expected<std::string, std::string> title() = 0;
  virtual Status set_theme(std::optional<Theme> theme) = 0;  // nothing: follow the application
  // The theme the window shows: its own, else the application's or the system's.
  virtual std::expected<Theme, std::string> theme() = 0;
  virtual Status set_resizable(bool resizable) = 0;
  virtual Status start_dragging() = 0;
  virtual Status set_size(LogicalSize size) = 0;
  virtual std::expected<PhysicalSize, std::string> inner_size() = 0;
  virtual std::expected<PhysicalPosition, std::string> outer_position() = 0;
  virtual Status set_position(LogicalPosition position) = 0;
  virtual std::expected<bool, std::string> is_decorated() = 0;
  virtual Status set_decorations(bool decorated) = 0;
  // Asks to close: the window-event hook may cancel it.
  virtual Status request_close() = 0;
  // Closes without asking.
  virtual Status close() = 0;

  virtual Status eval(std::string script) = 0;  // result not awaited
  virtual Status set_zoom(double factor) = 0;
  virtual Status reload() = 0;
  virtual Status navigate(std::string url) = 0;
  virtual std::expected<std::string, std::string> url() = 0;
  // The cookies the web view would send to `url`. They come from the engine's
  // network process, so only a thread other than the GUI thread may wait for
  // them; on the GUI thread this is an error.
  virtual std::expected<std::vector<Cookie>, std::string> cookies_for_url(std::string url) = 0;
  virtual std::expected<std::optional<Monitor>, std::string> primary_monitor() = 0;

  // Runs `work` with the native view or GTK window on the GUI thread, without
  // waiting. An error when the window is gone.
  virtual Status with_webview(std::function<void(WebKitWebView*)> work) = 0;
  virtual Status with_gtk_window(std::function<void(GtkWindow*)> work) = 0;
};

}  // namespace shell
