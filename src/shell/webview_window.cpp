/*
 * Runs a GTK window and its WebKit view as one object that other threads may call too. Requests
 * hop to the GUI thread, where a closed window is answered with an error. Signals from GTK and
 * WebKit come the other way, through handlers that hold the window weakly, and become events for
 * the application and the window's own callbacks. The window state cached from those signals ties
 * both directions together: full-screen requests wait on it. Every way of closing ends in the
 * destroy signal, whose handler tells listeners, answers waiters and drops the widgets.
 */
#include "shell/webview_window.h"

#include <cmath>
#include <cstdio>

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#undef Status  // Xlib's macro would replace the shell's result type
#endif

#include "shell/application.h"
#include "shell/gtk_theme.h"
#include "shell/gui_thread.h"
#include "shell/gui_wait.h"
#include "shell/monitor.h"
#include "shell/page_bridge.h"
#include "shell/window_label_question.h"

namespace shell {

namespace {

// How long set_fullscreen waits for the window manager to carry it out.
constexpr guint fullscreen_answer_timeout_ms = 3000;

// What a signal handler gets as its data: the window, if it still exists.
struct WindowRef {
  // Weak, so a connected signal does not keep the window alive and a late signal finds nothing to
  // act on.
  std::weak_ptr<WebViewWindow> window;
};

void delete_window_ref(gpointer data, GClosure*) { delete static_cast<WindowRef*>(data); }

// The handler keeps the returned pointer until it ends, so the window cannot be freed while its
// own signal is being handled.
std::shared_ptr<WebViewWindow> lock(gpointer data) { return static_cast<WindowRef*>(data)->window.lock(); }

// G_CALLBACK erases the callback's type, so nothing checks that its parameters fit the signal;
// each handler must have the exact signature that GTK or WebKit documents.
template <typename Callback>
void connect(gpointer instance, const char* signal, Callback callback, const std::shared_ptr<WebViewWindow>& window) {
  g_signal_connect_data(instance, signal, G_CALLBACK(callback), new WindowRef{window}, delete_window_ref,
                        GConnectFlags(0));
}

constexpr const char* window_of_view_key = "shell-window";

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  if (auto window = lock(data)) window->close_requested();
  return TRUE;  // the window decides itself whether to go
}

void on_destroy_signal(GtkWidget*, gpointer data) {
  if (auto window = lock(data)) window->handle_destroy();
}

gboolean on_window_state_event(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  if (auto window = lock(data)) window->handle_window_state(*event);
  return FALSE;
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  if (auto window = lock(data)) window->emit(WindowEventKind::Focused);
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  if (auto window = lock(data)) window->emit(WindowEventKind::Unfocused);
  return FALSE;
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  if (auto window = lock(data)) window->handle_configure(event->x, event->y, event->width, event->height);
  return FALSE;
}

// TRUE means that the dialog has been answered here; for any other dialog, or once the window is
// gone, FALSE leaves it to the engine.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto window = lock(data);
  return window && answer_window_label_question(*window, dialog) ? TRUE : FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent load_event, gpointer data) {
  auto window = lock(data);
  if (!window) return;
  if (load_event == WEBKIT_LOAD_STARTED) window->handle_page_load(PageLoadKind::Started);
  if (load_event == WEBKIT_LOAD_COMMITTED) window->handle_commit();
  if (load_event == WEBKIT_LOAD_FINISHED) window->handle_page_load(PageLoadKind::Finished);
}

void on_title_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto window = lock(data);
  if (!window || !window->handlers().title_changed) return;
  const char* title = webkit_web_view_get_title(view);
  window->handlers().title_changed(*window, title ? title : "");
}

// The engine's own answer to a response it cannot display is to drop it, so a
// link to a file of such a type would do nothing; a browser saves it. Only a
// window that handles its downloads does so, since the handler says where
// the file goes.
gboolean decide_response(WebViewWindow& window, WebKitPolicyDecision* decision) {
  if (!window.handlers().download) return FALSE;
  if (webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision))) return FALSE;
  webkit_policy_decision_download(decision);
  return TRUE;
}

// Returning FALSE leaves a decision to the engine. New-window actions take that way too, and the
// engine then asks for the window through "create", which on_create answers.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto window = lock(data);
    return window ? decide_response(*window, decision) : FALSE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto window = lock(data);
  if (!window || !window->handlers().navigation) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (window->handlers().navigation(uri ? uri : "")) return FALSE;  // the engine goes on as usual
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The engine asks for this only once it has decided that the page may close
// its window (a window that a page opened) and the page's beforeunload let
// it; the page's unload handlers run when the view goes with its window.
void on_view_close(WebKitWebView*, gpointer data) {
  if (auto window = lock(data)) window->close_for_page();
}

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
  auto window = lock(data);
  if (!window || !window->handlers().new_window) return nullptr;
  NewWindowRequest request;
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A window opened without an address (window.open with none, under a new
  // name) gets the engine's blank document.
  request.url = uri && *uri ? uri : "about:blank";
  // Holds a reference to the opener's view for as long as the request or a copy of this pointer
  // lives.
  request.features.opener = std::make_shared<WebViewRef>(view);
  NewWindowResponse response = window->handlers().new_window(request);
  if (!response.window) return nullptr;
  auto created = std::dynamic_pointer_cast<WebViewWindow>(response.window);
  if (!created || !created->view()) return nullptr;
  // WebKit demands a view related to the opener's, and related views share one context; a view
  // from another context must not be handed over.
  if (webkit_web_view_get_context(created->view()) != webkit_web_view_get_context(view)) {
    std::fprintf(stderr, "new window '%s' refused: its web view is not related to the opener's\n",
                 created->label().c_str());
    return nullptr;
  }
  // A window that a page opened may be closed by a page: its own, or its
  // opener's through the window it was handed.
  connect(created->view(), "close", on_view_close, created);
  // The view already sits in its own GTK window, which keeps it alive.
  return GTK_WIDGET(created->view());
}

void delete_view_window_ref(gpointer data) { delete static_cast<WindowRef*>(data); }

// 800 at scale 2 gives 1600. Negative values become 0, as converting them to an unsigned type is
// undefined.
std::uint32_t to_physical(double logical, int scale) {
  double value = std::round(logical * scale);
  return value < 0 ? 0 : static_cast<std::uint32_t>(value);
}

Cookie to_cookie(SoupCookie* cookie) {
  Cookie result;
  result.name = soup_cookie_get_name(cookie);
  result.value = soup_cookie_get_value(cookie);
  if (const char* domain = soup_cookie_get_domain(cookie)) result.domain = domain;
  if (const char* path = soup_cookie_get_path(cookie)) result.path = path;
  result.secure = soup_cookie_get_secure(cookie);
  result.http_only = soup_cookie_get_http_only(cookie);
  return result;
}

// Calls a completion that may be answered from two places, the first time only.
void answer_once(std::function<void(Status)>& done, Status status) {
  if (!done) return;
  auto callback = std::move(done);
  // Cleared before the call, so a callback that leads back here finds it already used; a
  // moved-from std::function need not be empty.
  done = nullptr;
  callback(std::move(status));
}

// GLib accepts only addresses with a scheme here: "about:blank" passes, "example.com" does not.
bool valid_address(const std::string& url) { return g_uri_is_valid(url.c_str(), G_URI_FLAGS_NONE, nullptr); }

}  // namespace

// --- WebViewRef ---

WebViewRef::WebViewRef(WebKitWebView* view) : view_(view) {
  if (view_) g_object_ref(view_);
}

WebViewRef::~WebViewRef() {
  if (!view_) return;
  // The last reference of a widget must go on the GUI thread.
  on_gui([view = view_] { g_object_unref(view); });
}

// --- WebViewWindow ---

WebViewWindow::WebViewWindow(Application& app, std::string label, WindowHandlers handlers)
    : app_(&app), label_(std::move(label)), handlers_(std::move(handlers)) {}

WebViewWindow::~WebViewWindow() {
  // After handle_destroy the three members are empty and nothing is left to release; the rest
  // serves windows dropped without a destroy signal.
  if (!window_ && !view_ && !bridge_manager_) return;
  // Widgets are released on the GUI thread, whoever drops the last handle.
  struct Widgets {
    GObjectHolder<GtkWindow> window;
    GObjectHolder<WebKitWebView> view;
    GObjectHolder<WebKitUserContentManager> manager;
  };
  // The closure must own the widgets itself, as this object is gone once the destructor returns;
  // the shared holder also keeps the closure copyable.
  auto widgets =
      std::make_shared<Widgets>(Widgets{std::move(window_), std::move(view_), std::move(bridge_manager_)});
  on_gui([widgets] {
    widgets->view.reset();
    widgets->window.reset();
    widgets->manager.reset();
  });
}

App& WebViewWindow::app() const { return *app_; }

// Call it once, on the GUI thread, when a shared_ptr already owns the object, because
// shared_from_this needs one. The references taken here last until handle_destroy or the
// destructor.
void WebViewWindow::attach(GtkWindow* window, WebKitWebView* view, WebKitUserContentManager* bridge_manager) {
  window_ = retain_ref(window);
  view_ = retain_ref(view);
  bridge_manager_ = retain_ref(bridge_manager);
  auto self = std::static_pointer_cast<WebViewWindow>(shared_from_this());
  // Lets of_view lead from an engine view back to its window. Setting a new value or finalizing
  // the view deletes the WindowRef.
  g_object_set_data_full(G_OBJECT(view), window_of_view_key, new WindowRef{self}, delete_view_window_ref);

  connect(window, "delete-event", on_delete_event, self);
  connect(window, "destroy", on_destroy_signal, self);
  connect(window, "window-state-event", on_window_state_event, self);
  connect(window, "focus-in-event", on_focus_in, self);
  connect(window, "focus-out-event", on_focus_out, self);
  connect(window, "configure-event", on_configure, self);
  connect(view, "load-changed", on_load_changed, self);
  connect(view, "notify::title", on_title_changed, self);
  connect(view, "decide-policy", on_decide_policy, self);
  connect(view, "create", on_create, self);
  connect(view, "script-dialog", on_script_dialog, self);
}

std::shared_ptr<WebViewWindow> WebViewWindow::of_view(WebKitWebView* view) {
  auto* ref = static_cast<WindowRef*>(g_object_get_data(G_OBJECT(view), window_of_view_key));
  return ref ? ref->window.lock() : nullptr;
}

std::string WebViewWindow::closed_error() const { return fmt::format("window '{}' is closed", label_); }

// Runs `work` on the GUI thread and hands back its result, so the captures by reference stay valid
// throughout. The closed check happens on that thread too: the window cannot close between the
// check and the work.
template <typename T, typename F>
std::expected<T, std::string> WebViewWindow::on_window(F&& work) {
  return call_on_gui([&]() -> std::expected<T, std::string> {
    if (closed_ || !window_) return std::unexpected(closed_error());
    return work();
  });
}

Status WebViewWindow::act(std::function<void()> work) {
  return on_window<void>([&]() -> Status {
    work();
    return {};
  });
}

void WebViewWindow::emit(WindowEventKind kind) {
  WindowEvent event{kind};
  app_->emit_window_event(*this, event);
}

// Asks the listeners first, unlike close and close_for_page. Destroying the widget raises the
// destroy signal, and handle_destroy does the rest.
void WebViewWindow::close_requested() {
  if (closed_ || destroying_ || !window_) return;
  // A listener may drop the last outside handle; this one keeps the object alive to the end of the
  // method.
  auto keep = shared_from_this();
  WindowEvent event{WindowEventKind::CloseRequested};
  app_->emit_window_event(*this, event);
  // Listeners answer through the event itself. One of them may also have closed the window
  // meanwhile, so the state is checked again before the widget is touched.
  if (event.close_prevented || closed_ || destroying_) return;
  gtk_widget_destroy(GTK_WIDGET(window_.get()));
}

void WebViewWindow::close_for_page() {
  if (destroying_ || !window_) return;
  gtk_widget_destroy(GTK_WIDGET(window_.get()));
}

void WebViewWindow::handle_destroy() {
  // GTK may emit destroy more than once for a widget, and a Destroyed listener may try to close
  // again; the flag makes the rest run once.
  if (destroying_) return;
  destroying_ = true;
  auto keep = std::static_pointer_cast<WebViewWindow>(shared_from_this());
  // Listeners still see the window's last size and place here.
  emit(WindowEventKind::Destroyed);
  // Set only after the event: until then on_window accepts calls, which lets a listener still ask
  // for size and position.
  closed_ = true;
  // Taken out of the member first, so a callback cannot change the list being walked. Without an
  // answer here, callers of set_fullscreen would wait for the timeout.
  auto waiters = std::move(fullscreen_waiters_);
  for (auto& waiter : waiters) answer_once(*waiter.done, std::unexpected(closed_error()));
  app_->remove_window(*this);
  // The widgets finish their destruction after this handler; our references
  // go now, on the GUI thread.
  view_.reset();
  window_.reset();
  bridge_manager_.reset();
}

void WebViewWindow::handle_window_state(const GdkEventWindowState& event) {
  // The last state reported by the window system. is_fullscreen, is_minimized and set_fullscreen
  // read this and not the requested state.
  gdk_state_ = event.new_window_state;
  const bool fullscreen = (gdk_state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  std::vector<FullscreenWaiter> answered;
  // Only waiters for the state that has now arrived are taken; they are answered after the
  // removal, since a callback may add or remove waiters.
  std::erase_if(fullscreen_waiters_, [&](FullscreenWaiter& waiter) {
    if (waiter.wanted != fullscreen) return false;
    answered.push_back(std::move(waiter));
    return true;
  });
  for (auto& waiter : answered) answer_once(*waiter.done, {});
}

void WebViewWindow::handle_configure(int x, int y, int width, int height) {
  // A configure event carries size and place together. Moving an 800 x 600 window from x 10 to x
  // 30 emits Moved alone; an event that changes nothing emits nothing. The new values are stored
  // first, so they are in place when listeners run.
  const bool resized = width != last_width_ || height != last_height_;
  const bool moved = x != last_x_ || y != last_y_;
  last_width_ = width;
  last_height_ = height;
  last_x_ = x;
  last_y_ = y;
  if (resized) emit(WindowEventKind::Resized);
  if (moved) emit(WindowEventKind::Moved);
}

// The window's own callback comes before the application's listeners. After handle_destroy the
// view is gone and late load events are dropped.
void WebViewWindow::handle_page_load(PageLoadKind kind) {
  if (!view_) return;
  const char* uri = webkit_web_view_get_uri(view_.get());
  PageLoadEvent event{uri ? uri : "", kind};
  if (handlers_.page_load) handlers_.page_load(*this, event);
  app_->emit_page_load(*this, event);
}

void WebViewWindow::handle_commit() { page_committed(*this); }

Status WebViewWindow::show() { return act([&] { gtk_widget_show(GTK_WIDGET(window_.get())); }); }

Status WebViewWindow::hide() { return act([&] { gtk_widget_hide(GTK_WIDGET(window_.get())); }); }

// Like maximize, this is a request to the window manager; is_minimized follows once the
// window-state event arrives.
Status WebViewWindow::minimize() { return act([&] { gtk_window_iconify(window_.get()); }); }

Status WebViewWindow::unminimize() { return act([&] { gtk_window_deiconify(window_.get()); }); }

Status WebViewWindow::maximize() { return act([&] { gtk_window_maximize(window_.get()); }); }

Status WebViewWindow::toggle_maximize() {
  return act([&] {
    if (gtk_window_is_maximized(window_.get()))
      gtk_window_unmaximize(window_.get());
    else
      gtk_window_maximize(window_.get());
  });
}

Status WebViewWindow::set_fullscreen(bool fullscreen) {
  auto self = std::static_pointer_cast<WebViewWindow>(shared_from_this());
  // On the GUI thread the window manager's answer is not waited for: the
  // request is made and the state follows when it answers.
  return await_on_gui<Status>([self, fullscreen](std::function<void(Status)> done) {
    if (self->closed_ || !self->window_) return done(std::unexpected(self->closed_error()));
    // Read before the request, to tell whether a state change is to be expected at all.
    const bool now = (self->gdk_state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    if (fullscreen)
      gtk_window_fullscreen(self->window_.get());
    else
      gtk_window_unfullscreen(self->window_.get());
    // A window that is not on screen takes the state when it is mapped.
    if (now == fullscreen || !gtk_widget_get_mapped(GTK_WIDGET(self->window_.get()))) return done({});

    // Answered by the window-state event, or by the timeout when the window
    // manager ignores the request; whichever comes first.
    auto once = std::make_shared<std::function<void(Status)>>(std::move(done));
    // `once` is shared with the timer below, and answer_once empties it, so the caller gets one
    // answer and no second. One event can answer several waiters for the same state.
    self->fullscreen_waiters_.push_back({fullscreen, once});
    // The timer holds the window weakly: an early answer does not cancel it, and it must not keep
    // a closed window alive until it fires.
    std::weak_ptr<WebViewWindow> weak = self;
    auto* timeout = new std::function<void()>([weak, once] {
      // Finds its own entry by the shared pointer; comparing the wanted state would also remove
      // other callers' waiters.
      if (auto window = weak.lock())
        std::erase_if(window->fullscreen_waiters_, [&](const FullscreenWaiter& waiter) { return waiter.done == once; });
      answer_once(*once, std::unexpected(std::string("the window manager did not change the full-screen state in time")));
    });
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, fullscreen_answer_timeout_ms,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        timeout, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }, Status{});
}

std::expected<bool, std::string> WebViewWindow::is_fullscreen() {
  return on_window<bool>([&]() -> std::expected<bool, std::string> {
    return (gdk_state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  });
}

std::expected<bool, std::string> WebViewWindow::is_visible() {
  return on_window<bool>(
      [&]() -> std::expected<bool, std::string> { return gtk_widget_get_visible(GTK_WIDGET(window_.get())) != 0; });
}

std::expected<bool, std::string> WebViewWindow::is_minimized() {
  return on_window<bool>(
      [&]() -> std::expected<bool, std::string> { return (gdk_state_ & GDK_WINDOW_STATE_ICONIFIED) != 0; });
}

std::expected<bool, std::string> WebViewWindow::is_maximized() {
  return on_window<bool>(
      [&]() -> std::expected<bool, std::string> { return gtk_window_is_maximized(window_.get()) != 0; });
}

Status WebViewWindow::set_focus() {
  return act([&] {
    GtkWidget* widget = GTK_WIDGET(window_.get());
    // Presenting would show a hidden window, so a hidden one only gets its inner focus moved to
    // the web view.
    if (gtk_widget_get_visible(widget)) {
      guint32 timestamp = gtk_get_current_event_time();
#ifdef GDK_WINDOWING_X11
      // Without the time of a user action the window manager's focus-stealing
      // prevention may ignore the request; the X server's own time counts as now.
      GdkWindow* gdk_window = gtk_widget_get_window(widget);
      if (timestamp == GDK_CURRENT_TIME && gdk_window && GDK_IS_X11_WINDOW(gdk_window))
        timestamp = gdk_x11_get_server_time(gdk_window);
#endif
      gtk_window_present_with_time(window_.get(), timestamp);
    }
    gtk_widget_grab_focus(GTK_WIDGET(view_.get()));
  });
}

Status WebViewWindow::set_title(std::string title) {
  return act([&] { gtk_window_set_title(window_.get(), title.c_str()); });
}

std::expected<std::string, std::string> WebViewWindow::title() {
  return on_window<std::string>([&]() -> std::expected<std::string, std::string> {
    const char* title = gtk_window_get_title(window_.get());
    return std::string(title ? title : "");
  });
}

Status WebViewWindow::set_theme(std::optional<Theme> theme) {
  return act([&] {
    // Stored before apply_theme, with ThemeChanged after it, so a listener that calls theme() gets
    // the new choice. Without a choice, theme() reports GTK's current theme.
    theme_ = theme;
    theme_serial_ = app_->next_theme_serial();
    app_->apply_theme();
    emit(WindowEventKind::ThemeChanged);
  });
}

std::expected<Theme, std::string> WebViewWindow::theme() {
  return on_window<Theme>([&]() -> std::expected<Theme, std::string> { return theme_ ? *theme_ : current_gtk_theme(); });
}

Status WebViewWindow::set_resizable(bool resizable) {
  return act([&] { gtk_window_set_resizable(window_.get(), resizable); });
}

Status WebViewWindow::start_dragging() {
  return on_window<void>([&]() -> Status {
    GtkWidget* widget = GTK_WIDGET(window_.get());
    if (!gtk_widget_get_mapped(widget)) return std::unexpected(fmt::format("window '{}' is not on screen", label_));
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return std::unexpected(std::string("no pointer device to drag with"));
    // The page asks on a press, but its call arrives later: when the button
    // is already up, a move begun now would hold the pointer until the next
    // click and swallow it (the second press of a double click, say).
    GdkModifierType buttons{};
    gdk_device_get_state(pointer, gtk_widget_get_window(widget), nullptr, &buttons);
    if (!(buttons & GDK_BUTTON1_MASK)) return {};
    int x = 0, y = 0;
    // The move needs positions on the screen, not ones relative to this window.
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window_.get(), GDK_BUTTON_PRIMARY, x, y, gtk_get_current_event_time());
    return {};
  });
}

Status WebViewWindow::set_size(LogicalSize size) {
  // Written as a negation so that NaN, for which both comparisons are false, is refused as well.
  if (!(size.width >= 1 && size.height >= 1))
    return std::unexpected(fmt::format("invalid window size {} x {}", size.width, size.height));
  return act([&] {
    gtk_window_resize(window_.get(), static_cast<int>(std::lround(size.width)), static_cast<int>(std::lround(size.height)));
  });
}

std::expected<PhysicalSize, std::string> WebViewWindow::inner_size() {
  return on_window<PhysicalSize>([&]() -> std::expected<PhysicalSize, std::string> {
    int width = 0, height = 0;
    gtk_window_get_size(window_.get(), &width, &height);
    // GTK counts in logical pixels: 800 x 600 at scale factor 2 comes back as 1600 x 1200.
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_.get()));
    return PhysicalSize{to_physical(width, scale), to_physical(height, scale)};
  });
}

std::expected<PhysicalPosition, std::string> WebViewWindow::outer_position() {
  return on_window<PhysicalPosition>([&]() -> std::expected<PhysicalPosition, std::string> {
    int x = 0, y = 0;
    gtk_window_get_position(window_.get(), &x, &y);
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_.get()));
    // Signed, as a window may stand left of or above the origin: -10 at scale 2 gives -20.
    // set_position takes logical units, so a position read here must be divided by the scale
    // before it is set again.
    return PhysicalPosition{x * scale, y * scale};
  });
}

Status WebViewWindow::set_position(LogicalPosition position) {
  return act([&] {
    gtk_window_move(window_.get(), static_cast<int>(std::lround(position.x)), static_cast<int>(std::lround(position.y)));
  });
}

std::expected<bool, std::string> WebViewWindow::is_decorated() {
  return on_window<bool>(
      [&]() -> std::expected<bool, std::string> { return gtk_window_get_decorated(window_.get()) != 0; });
}

Status WebViewWindow::set_decorations(bool decorated) {
  return act([&] { gtk_window_set_decorated(window_.get(), decorated); });
}

// Success means that the question was put to the listeners, not that the window closed.
Status WebViewWindow::request_close() { return act([&] { close_requested(); }); }

Status WebViewWindow::close() {
  return act([&] {
    // A Destroyed listener may call this while closed_ is still false; the flag stops a second
    // destruction.
    if (!destroying_) gtk_widget_destroy(GTK_WIDGET(window_.get()));
  });
}

Status WebViewWindow::eval(std::string script) {
  return act([&] {
    // The length is passed, so the script needs no terminator. With no callback, the script's
    // result and its errors are not reported; success only means that the script was handed to the
    // engine.
    webkit_web_view_evaluate_javascript(view_.get(), script.data(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  });
}

Status WebViewWindow::set_zoom(double factor) {
  if (!std::isfinite(factor) || factor <= 0) return std::unexpected(fmt::format("invalid zoom factor {}", factor));
  return act([&] { webkit_web_view_set_zoom_level(view_.get(), factor); });
}

Status WebViewWindow::reload() { return act([&] { webkit_web_view_reload(view_.get()); }); }

Status WebViewWindow::navigate(std::string url) {
  // Checked before the hop to the GUI thread. Success means that the load was requested; how it
  // goes on shows in the page-load events.
  if (!valid_address(url)) return std::unexpected(fmt::format("not an absolute address: '{}'", url));
  return act([&] { webkit_web_view_load_uri(view_.get(), url.c_str()); });
}

std::expected<std::string, std::string> WebViewWindow::url() {
  return on_window<std::string>([&]() -> std::expected<std::string, std::string> {
    const char* uri = webkit_web_view_get_uri(view_.get());
    if (!uri || !*uri) return std::unexpected(fmt::format("window '{}' shows no address yet", label_));
    return std::string(uri);
  });
}

std::expected<std::vector<Cookie>, std::string> WebViewWindow::cookies_for_url(std::string url) {
  using Result = std::expected<std::vector<Cookie>, std::string>;
  if (!valid_address(url)) return std::unexpected(fmt::format("not an absolute address: '{}'", url));
  // The engine's network process answers; the GUI thread never waits for it.
  const std::string refused = "cookies are read from other threads than the GUI thread";
  // Waiting on the GUI thread would block the loop that has to deliver the engine's answer.
  if (on_gui_thread()) return std::unexpected(refused);
  auto self = std::static_pointer_cast<WebViewWindow>(shared_from_this());
  return await_on_gui<Result>([self, url](std::function<void(Result)> done) {
    if (self->closed_ || !self->view_) return done(std::unexpected(self->closed_error()));
    WebKitWebsiteDataManager* data = webkit_web_view_get_website_data_manager(self->view_.get());
    WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(data);
    // The engine answers after this function has returned, so the completion moves to the heap and
    // travels as the callback's data.
    auto* callback = new std::function<void(Result)>(std::move(done));
    webkit_cookie_manager_get_cookies(
        cookies, url.c_str(), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          // Takes ownership back, which frees the completion on the error path as well.
          std::unique_ptr<std::function<void(Result)>> finish(static_cast<std::function<void(Result)>*>(data));
          GError* error = nullptr;
          GList* list = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
          if (error) {
            std::string message = error->message;
            g_error_free(error);
            return (*finish)(std::unexpected(message));
          }
          std::vector<Cookie> found;
          // List and cookies belong to the caller, hence both are freed once the values are
          // converted. An address without cookies gives an empty vector, not an error.
          for (GList* item = list; item; item = item->next) found.push_back(to_cookie(static_cast<SoupCookie*>(item->data)));
          g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
          (*finish)(std::move(found));
        },
        callback);
  }, Result(std::unexpected(refused)));
}

std::expected<std::optional<Monitor>, std::string> WebViewWindow::primary_monitor() {
  return query_primary_monitor();
}

// Queues the work and returns at once: success means queued, not done. `widget` names the member,
// so the pointer is read when the work runs and not when it is requested.
template <typename Native>
Status WebViewWindow::with_native(GObjectHolder<Native> WebViewWindow::* widget, std::function<void(Native*)> work) {
  if (closed_) return std::unexpected(closed_error());
  if (app_->loop_ended()) return std::unexpected(std::string("the event loop has ended"));
  auto self = std::static_pointer_cast<WebViewWindow>(shared_from_this());
  queue_on_gui([self, widget, work = std::move(work)] {
    Native* native = (self.get()->*widget).get();
    // The window may have closed since the call; the work is then dropped without a report.
    if (!self->closed_ && native) work(native);
  });
  return {};
}

Status WebViewWindow::with_webview(std::function<void(WebKitWebView*)> work) {
  return with_native(&WebViewWindow::view_, std::move(work));
}

Status WebViewWindow::with_gtk_window(std::function<void(GtkWindow*)> work) {
  return with_native(&WebViewWindow::window_, std::move(work));
}

}  // namespace shell
