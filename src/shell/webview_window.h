#pragma once
// The shell's window: a GTK window holding one WebKitGTK web view. The
// widgets belong to the GUI thread; every public operation carries itself
// there and reports an error once the window is gone.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/events.h"
#include "shell/gobject_holder.h"
#include "shell/window.h"

typedef struct _GdkEventWindowState GdkEventWindowState;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace shell {

class Application;

// The native handlers a builder attaches to one window.
struct WindowHandlers {
  std::function<NewWindowResponse(const NewWindowRequest&)> new_window;
  std::function<bool(const std::string& url)> navigation;
  std::function<bool(Window& window, DownloadEvent event)> download;
  std::function<void(Window& window, const std::string& title)> title_changed;
  std::function<void(Window& window, const PageLoadEvent& event)> page_load;
};

class WebViewWindow final : public Window {
 public:
  WebViewWindow(Application& app, std::string label, WindowHandlers handlers);
  ~WebViewWindow() override;

  // GUI thread: takes the widgets (the window still hidden) and the content
  // manager whose bridge the view's pages use, and connects their signals.
  // Called once, right after construction.
  void attach(GtkWindow* window, WebKitWebView* view, WebKitUserContentManager* bridge_manager);

  const std::string& label() const override { return label_; }
  App& app() const override;

  Status show() override;
  Status hide() override;
  Status minimize() override;
  Status unminimize() override;
  Status maximize() override;
  Status toggle_maximize() override;
  Status set_fullscreen(bool fullscreen) override;
  std::expected<bool, std::string> is_fullscreen() override;
  std::expected<bool, std::string> is_visible() override;
  std::expected<bool, std::string> is_minimized() override;
  std::expected<bool, std::string> is_maximized() override;
  Status set_focus() override;
  Status set_title(std::string title) override;
  std::expected<std::string, std::string> title() override;
  Status set_theme(std::optional<Theme> theme) override;
  std::expected<Theme, std::string> theme() override;
  Status set_resizable(bool resizable) override;
  Status start_dragging() override;
  Status set_size(LogicalSize size) override;
  std::expected<PhysicalSize, std::string> inner_size() override;
  std::expected<PhysicalPosition, std::string> outer_position() override;
  Status set_position(LogicalPosition position) override;
  std::expected<bool, std::string> is_decorated() override;
  Status set_decorations(bool decorated) override;
  Status request_close() override;
  Status close() override;

  Status eval(std::string script) override;
  Status set_zoom(double factor) override;
  Status reload() override;
  Status navigate(std::string url) override;
  std::expected<std::string, std::string> url() override;
  std::expected<std::vector<Cookie>, std::string> cookies_for_url(std::string url) override;
  std::expected<std::optional<Monitor>, std::string> primary_monitor() override;

  Status with_webview(std::function<void(WebKitWebView*)> work) override;
  Status with_gtk_window(std::function<void(GtkWindow*)> work) override;

  // --- GUI thread, for the builder, the page bridge and the engine signals ---
  WebKitWebView* view() const { return view_.get(); }
  GtkWindow* gtk_window() const { return window_.get(); }
  bool closed() const { return closed_.load(); }
  WebKitUserContentManager* bridge_manager() const { return bridge_manager_.get(); }
  const WindowHandlers& handlers() const { return handlers_; }
  // The explicit theme of this window and when it was set (higher is later).
  std::optional<Theme> explicit_theme() const { return theme_; }
  unsigned theme_serial() const { return theme_serial_; }

  // The close request of the user, the window manager or request_close:
  // the window-event listeners may keep the window.
  void close_requested();
  // The page's own close (window.close of a window a page opened): the
  // engine has settled it, so nothing may keep the window.
  void close_for_page();
  void handle_destroy();
  void handle_window_state(const GdkEventWindowState& event);
  void handle_configure(int x, int y, int width, int height);
  void handle_page_load(PageLoadKind kind);
  void handle_commit();
  void emit(WindowEventKind kind);

  // The window whose web view this is, while it exists.
  static std::shared_ptr<WebViewWindow> of_view(WebKitWebView* view);

 private:
  std::string closed_error() const;
  // Runs `work` on the GUI thread while the window exists and waits for it.
  template <typename T, typename F>
  std::expected<T, std::string> on_window(F&& work);
  Status act(std::function<void()> work);
  // Queues `work` on the GUI thread with the widget `widget` names; it does
  // not run if the window has closed or lost the widget by then.
  template <typename Native>
  Status with_native(GObjectHolder<Native> WebViewWindow::* widget, std::function<void(Native*)> work);

  Application* app_;
  std::string label_;
  WindowHandlers handlers_;

  std::atomic<bool> closed_{false};
  GObjectHolder<GtkWindow> window_;
  GObjectHolder<WebKitWebView> view_;
  // Shared with the opener's family of views; held so that popups keep
  // their bridge when the opener closes.
  GObjectHolder<WebKitUserContentManager> bridge_manager_;

  // GUI thread state.
  bool destroying_ = false;
  unsigned gdk_state_ = 0;  // GdkWindowState flags last reported
  std::optional<Theme> theme_;
  unsigned theme_serial_ = 0;
  int last_width_ = -1, last_height_ = -1, last_x_ = -1, last_y_ = -1;
  // Callers of set_fullscreen waiting for the window manager; each callback
  // runs once, emptied by whoever answers first (state event or timeout).
  struct FullscreenWaiter {
    bool wanted;
    std::shared_ptr<std::function<void(Status)>> done;
  };
  std::vector<FullscreenWaiter> fullscreen_waiters_;
};

}  // namespace shell
