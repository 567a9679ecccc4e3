#include "shell/application.h"

#include "shell/monitor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

#include <fmt/format.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/gtk_theme.h"
#include "shell/gui_thread.h"
#include "shell/invoke.h"
#include "shell/session_bus.h"
#include "shell/tray.h"
#include "shell/web_context.h"
#include "shell/webview_window.h"

namespace shell {

Application::Application(Context context, std::vector<std::unique_ptr<Plugin>> plugins, Hooks hooks)
    : context_(std::move(context)),
      paths_(context_.identifier),
      plugins_(std::move(plugins)),
      hooks_(std::move(hooks)) {
  // The declared tray icon is held by its id from the start, but shown only
  // once set-up is done: set-up may remove it, and then nothing of a tray
  // (its library, its image) is ever loaded.
  if (context_.tray_icon) {
    trays_.push_back(context_.tray_icon->id);
    declared_tray_pending_ = true;
  }
}

Application::~Application() {
  // An application that never ran (a test) still takes its windows with it.
  exiting_ = true;
  for (auto& window : windows()) window->close();
}

Status Application::load_capabilities() {
  for (const auto& document : context_.capability_documents) {
    auto capability = parse_capability(document);
    if (!capability) return std::unexpected(fmt::format("invalid capability document: {}", capability.error()));
    if (auto added = add_capability(*capability); !added) return added;
  }
  return {};
}

Status Application::setup_plugins() {
  for (auto& plugin : plugins_) {
    if (auto done = plugin->setup(*this); !done)
      return std::unexpected(fmt::format("plugin {}: {}", plugin->name(), done.error()));
  }
  return {};
}

void Application::run(RunEventHook hook) {
  if (!on_gui_thread()) {
    std::fprintf(stderr, "the application must run on the thread that built it\n");
    std::abort();
  }
  run_hook_ = std::move(hook);
  running_ = true;
  watch_signals();
  // Taken at once: GLib's shared connection to the session bus, which the
  // libraries of the process (tray, engine, toolkit) share with this one,
  // then no longer ends the process when the bus goes away.
  with_session_bus([](BusConnection) {});
  queue_on_gui([this] { start_plugins(); });
  if (!exit_pending_) gtk_main();
  finish_and_exit();
}

void Application::start_plugins() {
  // One count for each plugin and one for this loop itself, so that plugins
  // that are done at once cannot start the set-up before the others began.
  auto remaining = std::make_shared<std::size_t>(plugins_.size() + 1);
  auto one_done = [this, remaining] {
    on_gui([this, remaining] {
      if (--*remaining == 0) start();
    });
  };
  for (auto& plugin : plugins_) plugin->start(*this, one_done);
  one_done();
}

void Application::start() {
  if (hooks_.setup) {
    auto done = hooks_.setup(*this);
    if (!done) {
      // Nothing half set up may go on running; no clean-up, no exit events.
      std::fprintf(stderr, "error while setting up the application: %s\n", done.error().c_str());
      std::fflush(stderr);
      std::abort();
    }
  }
  show_declared_tray();
  RunEvent ready{RunEventKind::Ready};
  emit_run_event(ready);
}

void Application::watch_signals() {
  if (!hooks_.signal) return;
  struct Watch {
    Application* app;
    int signal;
  };
  for (int signal : hooks_.signals) {
    // GLib's own handler only notes the arrival; the hook runs from the loop.
    g_unix_signal_add_full(
        G_PRIORITY_DEFAULT, signal,
        [](gpointer data) -> gboolean {
          auto* watch = static_cast<Watch*>(data);
          watch->app->hooks_.signal(*watch->app, watch->signal);
          return G_SOURCE_CONTINUE;
        },
        new Watch{this, signal}, [](gpointer data) { delete static_cast<Watch*>(data); });
  }
}

void Application::show_declared_tray() {
  if (!declared_tray_pending_) return;
  declared_tray_pending_ = false;
  const auto& declared = *context_.tray_icon;
  TrayIconBuilder tray;
  tray.id(declared.id);
  if (const auto& icon = declared.icon.get()) tray.icon(*icon);
  // Shown where the desktop has a tray library; without one the declared
  // icon is only a name, which is no reason to stop the program.
  (void)tray.build(*this);
}

void Application::exit(int status) {
  on_gui([this, status] { request_exit(status); });
}

void Application::request_exit(std::optional<int> code) {
  if (exiting_) return;
  RunEvent event{RunEventKind::ExitRequested, code};
  emit_run_event(event);
  if (event.exit_prevented) return;
  exiting_ = true;
  exit_status_ = code.value_or(0);
  if (gtk_main_level() > 0)
    gtk_main_quit();
  else
    exit_pending_ = true;
}

void Application::finish_and_exit() {
  loop_ended_ = true;
  RunEvent event{RunEventKind::Exit, exit_status_};
  emit_run_event(event);
  // The windows go without further events: the run is over.
  for (auto& window : windows()) window->close();
  // Only our own streams: fflush(nullptr) would wait on the lock of a stdin
  // that another thread is blocked reading.
  std::fflush(stdout);
  std::fflush(stderr);
  // Worker threads may still be blocked on the GUI thread, which no longer
  // answers; running static destructors under them could hang or crash the
  // exit, so the process ends here with everything written out.
  _exit(exit_status_);
}

void Application::emit_run_event(RunEvent& event) {
  for (auto& plugin : plugins_) plugin->on_run_event(*this, event);
  if (run_hook_) run_hook_(*this, event);
}

std::shared_ptr<Window> Application::get_window(std::string_view label) const { return find_window(label); }

std::shared_ptr<WebViewWindow> Application::find_window(std::string_view label) const {
  std::lock_guard lock(windows_mutex_);
  auto it = std::find_if(windows_.begin(), windows_.end(),
                         [&](const auto& window) { return window->label() == label && !window->closed(); });
  return it == windows_.end() ? nullptr : *it;
}

std::expected<std::optional<Monitor>, std::string> Application::primary_monitor() const {
  return query_primary_monitor();
}

std::vector<std::shared_ptr<Window>> Application::windows() const {
  std::lock_guard lock(windows_mutex_);
  std::vector<std::shared_ptr<Window>> open;
  for (const auto& window : windows_)
    if (!window->closed()) open.push_back(window);
  return open;
}

bool Application::label_in_use(std::string_view label) const { return find_window(label) != nullptr; }

void Application::add_window(std::shared_ptr<WebViewWindow> window) {
  std::lock_guard lock(windows_mutex_);
  windows_.push_back(std::move(window));
}

void Application::remove_window(const WebViewWindow& window) {
  bool none_left = false;
  {
    std::lock_guard lock(windows_mutex_);
    std::erase_if(windows_, [&](const auto& held) { return held.get() == &window; });
    none_left = windows_.empty();
  }
  apply_theme();
  // The loop ends with its last window, after the closing has finished.
  if (none_left && running_ && !exiting_) queue_on_gui([this] { request_exit(std::nullopt); });
}

void Application::emit_window_event(Window& window, WindowEvent& event) {
  if (loop_ended_) return;  // after the final exit event, nothing more is told
  for (auto& plugin : plugins_) plugin->on_window_event(window, event);
  if (hooks_.window_event) hooks_.window_event(window, event);
}

void Application::emit_page_load(Window& window, const PageLoadEvent& event) {
  if (hooks_.page_load) hooks_.page_load(window, event);
}

Status Application::set_theme(std::optional<Theme> theme) {
  call_on_gui([&] {
    theme_ = theme;
    apply_theme();
    for (auto& window : windows()) {
      auto* own = static_cast<WebViewWindow*>(window.get());
      if (!own->explicit_theme()) own->emit(WindowEventKind::ThemeChanged);
    }
  });
  return {};
}

void Application::apply_theme() {
  // GTK 3 keeps one dark preference for the whole screen: the window theme
  // set last wins, then the application's, then the desktop's.
  std::optional<Theme> wanted = theme_;
  unsigned latest = 0;
  std::lock_guard lock(windows_mutex_);
  for (const auto& window : windows_) {
    if (window->closed() || !window->explicit_theme() || window->theme_serial() < latest) continue;
    latest = window->theme_serial();
    wanted = window->explicit_theme();
  }
  set_gtk_theme_preference(wanted);
}

Status Application::add_capability(const Capability& capability) {
  std::lock_guard lock(capabilities_mutex_);
  auto added = capabilities_.add(capability);
  if (!added) return std::unexpected(added.error());
  return {};
}

bool Application::admits(std::string_view label, const CallOrigin& origin, std::string_view command) const {
  std::lock_guard lock(capabilities_mutex_);
  return capabilities_.admits(label, origin, command);
}

void Application::dispatch(Invoke& invoke) {
  const std::string& command = invoke.command();
  constexpr std::string_view plugin_prefix = "plugin:";
  if (command.starts_with(plugin_prefix)) {
    std::string_view rest = std::string_view(command).substr(plugin_prefix.size());
    auto bar = rest.find('|');
    Plugin* target = bar == std::string_view::npos ? nullptr : plugin(rest.substr(0, bar));
    if (!target || !target->handle_command(std::string(rest.substr(bar + 1)), invoke))
      invoke.reject(command_not_found(command));
    return;
  }
  if (!hooks_.invoke_handler || !hooks_.invoke_handler(invoke)) invoke.reject(command_not_found(command));
}

Status Application::remove_tray_by_id(std::string_view id) {
  call_on_gui([&] {
    if (context_.tray_icon && context_.tray_icon->id == id) declared_tray_pending_ = false;
    std::erase(trays_, std::string(id));
    std::erase_if(tray_icons_, [&](const auto& tray) { return tray->id() == id; });
  });
  return {};
}

void Application::add_tray(std::shared_ptr<TrayIcon> tray) {
  if (std::find(trays_.begin(), trays_.end(), tray->id()) == trays_.end()) trays_.push_back(tray->id());
  tray_icons_.push_back(std::move(tray));
}

Plugin* Application::plugin(std::string_view name) const {
  for (const auto& plugin : plugins_)
    if (plugin->name() == name) return plugin.get();
  return nullptr;
}

std::expected<WebKitWebContext*, std::string> Application::web_context(const WebContextKey& key) {
  if (auto it = web_contexts_.find(key); it != web_contexts_.end()) return it->second.get();
  auto created = create_web_context(key, *this);
  if (!created) return std::unexpected(created.error());
  WebKitWebContext* context = created->get();
  web_contexts_.emplace(key, std::move(*created));
  return context;
}

}  // namespace shell
