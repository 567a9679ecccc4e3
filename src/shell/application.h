#pragma once
// The shell's concrete application: what App promises, plus the internal
// services the windows and the page bridge use (hooks, the capability set,
// the web contexts, the window registry).
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/gobject_holder.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace shell {

class WebViewWindow;
class TrayIcon;

struct Hooks {
  PageLoadHook page_load;
  CommandHandler invoke_handler;
  SetupHook setup;
  WindowEventHook window_event;
  std::vector<int> signals;  // handed to `signal` from the loop
  SignalHook signal;
};

// What decides which engine context (and so which storage and network
// settings) a web view gets.
struct WebContextKey {
  std::string data_directory;  // empty: the engine's default folders
  bool incognito = false;
  std::string proxy_url;  // empty: the system's proxy settings
  auto operator<=>(const WebContextKey&) const = default;
};

class Application final : public App {
 public:
  Application(Context context, std::vector<std::unique_ptr<Plugin>> plugins, Hooks hooks);
  ~Application() override;

  // Reads the context's capability documents; part of the build.
  Status load_capabilities();
  // Runs the plugins' set-up, in order; part of the build.
  Status setup_plugins();

  [[noreturn]] void run(RunEventHook hook) override;
  void exit(int status) override;
  const Context& context() const override { return context_; }
  const PathResolver& path() const override { return paths_; }
  std::shared_ptr<Window> get_window(std::string_view label) const override;
  std::vector<std::shared_ptr<Window>> windows() const override;
  std::expected<std::optional<Monitor>, std::string> primary_monitor() const override;
  Status set_theme(std::optional<Theme> theme) override;
  Status add_capability(const Capability& capability) override;
  Status remove_tray_by_id(std::string_view id) override;
  Plugin* plugin(std::string_view name) const override;

  // --- for the windows and the page bridge (GUI thread unless noted) ---
  const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }
  bool label_in_use(std::string_view label) const;  // any thread
  void add_window(std::shared_ptr<WebViewWindow> window);
  void remove_window(const WebViewWindow& window);
  std::shared_ptr<WebViewWindow> find_window(std::string_view label) const;  // any thread

  void emit_window_event(Window& window, WindowEvent& event);
  void emit_page_load(Window& window, const PageLoadEvent& event);
  // Admission of a page call; any thread.
  bool admits(std::string_view label, const CallOrigin& origin, std::string_view command) const;
  // Hands an admitted call to the plugin named in it or to the command
  // handler; a name that nobody takes is answered as not found.
  void dispatch(Invoke& invoke);

  std::expected<WebKitWebContext*, std::string> web_context(const WebContextKey& key);
  // The theme the application asks for: nothing follows the system.
  std::optional<Theme> theme() const { return theme_; }
  // Applies the theme that windows and application ask for to GTK.
  void apply_theme();
  unsigned next_theme_serial() { return ++theme_serial_; }
  // Keeps a shown tray icon until remove_tray_by_id; GUI thread.
  void add_tray(std::shared_ptr<TrayIcon> tray);
  // True once the event loop has ended for good; any thread.
  bool loop_ended() const { return loop_ended_.load(); }

 private:
  // Starts the plugins, then runs the set-up hook once all of them are done.
  void start_plugins();
  void start();
  void watch_signals();
  void show_declared_tray();
  void request_exit(std::optional<int> code);
  void emit_run_event(RunEvent& event);
  void finish_and_exit [[noreturn]] ();

  Context context_;
  PathResolver paths_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  Hooks hooks_;
  RunEventHook run_hook_;

  mutable std::mutex windows_mutex_;
  std::vector<std::shared_ptr<WebViewWindow>> windows_;  // in creation order

  mutable std::mutex capabilities_mutex_;
  CapabilitySet capabilities_;

  std::map<WebContextKey, GObjectHolder<WebKitWebContext>> web_contexts_;
  std::vector<std::string> trays_;  // ids of the tray icons the application holds
  std::vector<std::shared_ptr<TrayIcon>> tray_icons_;  // those shown on the desktop
  bool declared_tray_pending_ = false;  // the context's tray, until set-up is done; GUI thread
  std::optional<Theme> theme_;
  unsigned theme_serial_ = 0;

  bool running_ = false;
  bool exit_pending_ = false;  // an exit asked for before the loop ran
  bool exiting_ = false;
  int exit_status_ = 0;
  std::atomic<bool> loop_ended_{false};
};

}  // namespace shell
