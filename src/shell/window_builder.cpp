/*
 * Collects a window's settings through chained setters and turns them into a GTK window around a
 * WebKitGTK web view. The setters only store values; the checks and the toolkit calls wait for
 * build(), which has build_on_gui run on the GUI thread and hands back its result. There the
 * content manager and its scripts are made first, then the view, then the window that holds it,
 * and the first page loads only after the plugins and the prepare hook have run. A view with an
 * opener takes another path: it shares the opener's content manager and has no address loaded
 * here.
 */
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/application.h"
#include "shell/default_window_icon.h"
#include "shell/gobject_holder.h"
#include "shell/gui_thread.h"
#include "shell/page_bridge.h"
#include "shell/webview_window.h"
#include "shell/window.h"

namespace shell {

// The initial values are what a window gets when a setter is not called. An optional field keeps
// "not set" apart from a value, so that the build can leave the engine's or the toolkit's own
// default in place.
struct WindowBuilderSettings {
  std::string label;
  WebviewUrl url;
  std::string title;
  bool visible = true;
  std::optional<std::string> user_agent;
  bool resizable = true;
  bool maximized = false;
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_inner_size;
  std::optional<LogicalPosition> position;
  bool always_on_top = false;
  bool incognito = false;
  // The shell has no drag-and-drop events of its own: drops always reach
  // the page as HTML drag-and-drop events, so the switch changes nothing.
  bool drag_drop_handler = true;
  std::vector<UserScript> scripts;
  std::vector<std::pair<std::string, std::function<void(const std::string&)>>> channels;
  std::string data_directory;
  std::optional<Theme> theme;
  bool decorations = true;
  std::string browser_args;  // the engine takes no command-line arguments
  std::string proxy_url;
  std::optional<NewWindowFeatures> features;
  WindowHandlers handlers;
  std::function<void(GtkWindow*)> prepare;
};

namespace {

// Rounds to the nearest whole number, halves away from zero: 799.5 gives 800 and -10.5 gives -11.
// GTK measures windows in logical pixels itself, so no scale factor is applied.
int to_pixels(double logical) { return static_cast<int>(std::lround(logical)); }

// The script runs at document start, ahead of the page's own scripts. The two null lists mean that
// no address is singled out or excluded.
void add_user_script(WebKitUserContentManager* manager, const UserScript& script) {
  WebKitUserScript* user_script =
      webkit_user_script_new(script.source.c_str(),
                             script.all_frames ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, user_script);
  // The manager holds its own reference by now, so this drops only the one from creation.
  webkit_user_script_unref(user_script);
}

using ChannelHandler = std::function<void(const std::string&)>;

// `data` is the handler that add_channel allocated for this channel. A message that is not a
// string, such as a posted object or number, is dropped without a word.
void on_channel_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!value || !jsc_value_is_string(value)) return;
  GText text(jsc_value_to_string(value));
  if (text) (*static_cast<ChannelHandler*>(data))(text.get());
}

// A name that is already registered costs the window this channel only: the failure is printed and
// the build goes on.
void add_channel(WebKitUserContentManager* manager, const std::string& name, ChannelHandler handler) {
  if (!webkit_user_content_manager_register_script_message_handler(manager, name.c_str())) {
    std::fprintf(stderr, "page channel '%s' not installed: the name is taken\n", name.c_str());
    return;
  }
  // The channel's name is the signal's detail, so a handler hears its own channel and not the
  // others on the same manager.
  const std::string signal = fmt::format("script-message-received::{}", name);
  // The connection owns the heap copy of the handler: the destroy callback deletes it when the
  // connection goes, at the latest with the manager.
  g_signal_connect_data(manager, signal.c_str(), G_CALLBACK(on_channel_message), new ChannelHandler(std::move(handler)),
                        [](gpointer data, GClosure*) { delete static_cast<ChannelHandler*>(data); },
                        static_cast<GConnectFlags>(0));
}

// Each error return lies before the GTK window is created, so a failed build leaves no native
// window behind and nothing added to the application.
std::expected<std::shared_ptr<Window>, std::string> build_on_gui(Application& app, WindowBuilderSettings& settings) {
  if (settings.label.empty()) return std::unexpected(std::string("a window needs a label"));
  if (app.label_in_use(settings.label))
    return std::unexpected(fmt::format("a window labelled '{}' already exists", settings.label));
  // Written as a negated test so that NaN is refused too: NaN >= 1 is false, which makes the whole
  // condition true. A width of 0.9 is also refused, though it would round to 1.
  if (!(settings.inner_size.width >= 1 && settings.inner_size.height >= 1))
    return std::unexpected(fmt::format("invalid window size {} x {}", settings.inner_size.width,
                                       settings.inner_size.height));

  // Null for an ordinary window, and also for features that carry only a size or position; this
  // pointer alone decides between the two paths below.
  WebKitWebView* opener = settings.features && settings.features->opener ? settings.features->opener->get() : nullptr;
  WebKitWebContext* context = nullptr;
  if (!opener) {
    // These three settings matter only here. A popup shares its opener's context, so its own data
    // directory, incognito and proxy settings have no effect.
    auto found = app.web_context(WebContextKey{settings.data_directory, settings.incognito, settings.proxy_url});
    if (!found) return std::unexpected(found.error());
    context = *found;
  }

  auto window = std::make_shared<WebViewWindow>(app, settings.label, settings.handlers);

  // Scripts in their order: the shell's own, the plugins', the window's. A
  // popup's view takes its opener's content manager, scripts and bridge
  // included, whatever it is given (an engine rule), so it gets none of its own.
  GObjectHolder<WebKitUserContentManager> manager;
  if (opener) {
    auto opener_window = WebViewWindow::of_view(opener);
    // Without a known window behind the opener there is no content manager to share, so the build
    // stops here.
    if (!opener_window || !opener_window->bridge_manager())
      return std::unexpected(std::string("the opener of a new window must be a view of this application"));
    // This manager is already in use by the opener, so it is retained; the newly made one in the
    // other branch is adopted.
    manager = retain_ref(opener_window->bridge_manager());
  } else {
    manager = adopt_ref(webkit_user_content_manager_new());
    // Scripts run in the order they are added, so the bridge goes in first and the window's
    // scripts can build on what the plugins' scripts set up.
    install_page_bridge(manager.get(), app, settings.label);
    for (const auto& plugin : app.plugins())
      for (const auto& script : plugin->page_scripts()) add_user_script(manager.get(), script);
    for (const auto& script : settings.scripts) add_user_script(manager.get(), script);
    // The handler moves out of the settings and into the signal connection, which owns it from
    // then on.
    for (auto& [name, handler] : settings.channels) add_channel(manager.get(), name, std::move(handler));
  }

  auto web_settings = adopt_ref(webkit_settings_new());
  if (settings.user_agent) webkit_settings_set_user_agent(web_settings.get(), settings.user_agent->c_str());
  // Every window.open reaches the new-window handler, which decides; the
  // engine's own blocker would drop those not made during a click.
  webkit_settings_set_javascript_can_open_windows_automatically(web_settings.get(), TRUE);

  // A popup's view is related to its opener's: same engine context and web
  // process, as the page that called window.open expects.
  GtkWidget* view_widget =
      opener ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, "settings", web_settings.get(),
                                       "user-content-manager", manager.get(), nullptr))
             : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", web_settings.get(),
                                       "user-content-manager", manager.get(), nullptr));
  auto* view = WEBKIT_WEB_VIEW(view_widget);

  auto* gtk_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  give_default_icon_when_realized(gtk_window, app.context().default_window_icon);
  gtk_window_set_title(gtk_window, settings.title.c_str());
  LogicalSize size = settings.inner_size;
  // The size in the features wins over the builder's: with inner_size 800 x 600 and features of
  // 400 x 300 the window opens at 400 x 300.
  if (settings.features && settings.features->size) size = *settings.features->size;
  gtk_window_set_default_size(gtk_window, to_pixels(size.width), to_pixels(size.height));
  if (settings.min_inner_size) {
    GdkGeometry geometry{};
    geometry.min_width = to_pixels(settings.min_inner_size->width);
    geometry.min_height = to_pixels(settings.min_inner_size->height);
    // The mask tells GDK that only the minimum fields count; the zeros in the rest of the geometry
    // are not read as limits.
    gtk_window_set_geometry_hints(gtk_window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  std::optional<LogicalPosition> position = settings.position;
  if (settings.features && settings.features->position) position = settings.features->position;
  // With neither position given there is no move, and the window manager chooses the place.
  if (position) gtk_window_move(gtk_window, to_pixels(position->x), to_pixels(position->y));
  gtk_window_set_resizable(gtk_window, settings.resizable);
  gtk_window_set_decorated(gtk_window, settings.decorations);
  if (settings.always_on_top) {
    gtk_window_set_keep_below(gtk_window, FALSE);
    gtk_window_set_keep_above(gtk_window, TRUE);
  }
  // On a window not yet shown this sets the state it will open in; the default size above remains
  // the one it returns to when unmaximized.
  if (settings.maximized) gtk_window_maximize(gtk_window);
  // A new widget's reference is floating; the container takes it over, so the view is destroyed
  // along with the window.
  gtk_container_add(GTK_CONTAINER(gtk_window), view_widget);
  // Showing the toplevel does not show its children, so without this the window would come up
  // empty. Nothing appears yet, as the parent is still hidden.
  gtk_widget_show(view_widget);

  // The native parts are attached before the window is added to the application, themed or passed
  // to plugins, since all of these may use them.
  window->attach(gtk_window, view, manager.get());
  app.add_window(window);
  // A theme that cannot be applied does not fail the build.
  if (settings.theme) (void)window->set_theme(settings.theme);

  for (const auto& plugin : app.plugins()) plugin->on_window_created(*window);
  // A plugin may close the window from its hook, and then the GTK window and the view must not be
  // touched any more. The caller gets the closed window, not an error.
  if (window->closed()) return std::shared_ptr<Window>(window);
  if (settings.prepare) settings.prepare(gtk_window);

  // A page measures its viewport from its first script on, and a view that
  // was never allocated measures 0 x 0, which is what a window built hidden
  // would show its first document until it is revealed. Realizing the window
  // lays it out at the size it will be shown at (the saved one included)
  // without putting it on screen.
  gtk_widget_realize(GTK_WIDGET(gtk_window));

  // The engine itself loads a popup's address into the view it asked for.
  if (!opener) webkit_web_view_load_uri(view, resolve_webview_url(settings.url).c_str());

  // A window built hidden is already realized and loading its page; only putting it on screen is
  // left for later.
  if (settings.visible) gtk_widget_show(GTK_WIDGET(gtk_window));
  return std::shared_ptr<Window>(window);
}

}  // namespace

// Nothing is checked here: an empty or duplicate label is reported by build().
WindowBuilder::WindowBuilder(App& app, std::string label, WebviewUrl url)
    : app_(&app), settings_(std::make_unique<WindowBuilderSettings>()) {
  settings_->label = std::move(label);
  settings_->url = std::move(url);
}

// Defaulted here and not in the header, because deleting the settings needs their complete type.
WindowBuilder::~WindowBuilder() = default;
// The source is left without settings. build() reports that as an error, but the setters do not
// test for it and must not be called on it.
WindowBuilder::WindowBuilder(WindowBuilder&&) noexcept = default;

WindowBuilder& WindowBuilder::title(std::string title) {
  settings_->title = std::move(title);
  return *this;
}
WindowBuilder& WindowBuilder::visible(bool visible) {
  settings_->visible = visible;
  return *this;
}
WindowBuilder& WindowBuilder::user_agent(std::string user_agent) {
  settings_->user_agent = std::move(user_agent);
  return *this;
}
WindowBuilder& WindowBuilder::resizable(bool resizable) {
  settings_->resizable = resizable;
  return *this;
}
WindowBuilder& WindowBuilder::maximized(bool maximized) {
  settings_->maximized = maximized;
  return *this;
}
WindowBuilder& WindowBuilder::inner_size(LogicalSize size) {
  settings_->inner_size = size;
  return *this;
}
WindowBuilder& WindowBuilder::min_inner_size(LogicalSize size) {
  settings_->min_inner_size = size;
  return *this;
}
WindowBuilder& WindowBuilder::position(LogicalPosition position) {
  settings_->position = position;
  return *this;
}
WindowBuilder& WindowBuilder::always_on_top(bool on_top) {
  settings_->always_on_top = on_top;
  return *this;
}
WindowBuilder& WindowBuilder::incognito(bool incognito) {
  settings_->incognito = incognito;
  return *this;
}
WindowBuilder& WindowBuilder::drag_drop_handler(bool enabled) {
  settings_->drag_drop_handler = enabled;
  return *this;
}
WindowBuilder& WindowBuilder::initialization_script(UserScript script) {
  settings_->scripts.push_back(std::move(script));
  return *this;
}
// Channels are installed in the order given, so of two with the same name the first one works and
// the second is dropped at build time.
WindowBuilder& WindowBuilder::script_channel(std::string name,
                                            std::function<void(const std::string& text)> handler) {
  settings_->channels.emplace_back(std::move(name), std::move(handler));
  return *this;
}
WindowBuilder& WindowBuilder::data_directory(std::string path) {
  settings_->data_directory = std::move(path);
  return *this;
}
WindowBuilder& WindowBuilder::theme(std::optional<Theme> theme) {
  settings_->theme = theme;
  return *this;
}
WindowBuilder& WindowBuilder::decorations(bool decorated) {
  settings_->decorations = decorated;
  return *this;
}
WindowBuilder& WindowBuilder::additional_browser_args(std::string args) {
  settings_->browser_args = std::move(args);
  return *this;
}
WindowBuilder& WindowBuilder::proxy_url(std::string url) {
  settings_->proxy_url = std::move(url);
  return *this;
}
// Size and position given here win over inner_size and position, whichever setter is called last.
WindowBuilder& WindowBuilder::window_features(NewWindowFeatures features) {
  settings_->features = std::move(features);
  return *this;
}
// There is one handler for each kind of event: a second call replaces the first, here and in the
// setters below.
WindowBuilder& WindowBuilder::on_new_window(std::function<NewWindowResponse(const NewWindowRequest&)> handler) {
  settings_->handlers.new_window = std::move(handler);
  return *this;
}
WindowBuilder& WindowBuilder::on_navigation(std::function<bool(const std::string& url)> handler) {
  settings_->handlers.navigation = std::move(handler);
  return *this;
}
WindowBuilder& WindowBuilder::on_download(std::function<bool(Window& window, DownloadEvent event)> handler) {
  settings_->handlers.download = std::move(handler);
  return *this;
}
WindowBuilder& WindowBuilder::on_document_title_changed(
    std::function<void(Window& window, const std::string& title)> handler) {
  settings_->handlers.title_changed = std::move(handler);
  return *this;
}
WindowBuilder& WindowBuilder::on_page_load(std::function<void(Window& window, const PageLoadEvent& event)> handler) {
  settings_->handlers.page_load = std::move(handler);
  return *this;
}

WindowBuilder& WindowBuilder::prepare_gtk_window(std::function<void(GtkWindow* window)> prepare) {
  settings_->prepare = std::move(prepare);
  return *this;
}

std::expected<std::shared_ptr<Window>, std::string> WindowBuilder::build() {
  if (!settings_) return std::unexpected(std::string("this window builder was moved from"));
  // The build needs the concrete type, so the App given to the constructor must be an Application;
  // the cast does not check it.
  auto& app = static_cast<Application&>(*app_);
  return call_on_gui([&] { return build_on_gui(app, *settings_); });
}

}  // namespace shell
