#pragma once
// The application: the builder with its plugins and hooks, the event loop,
// managed state, the windows and the capability set.
#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "shell/capability.h"
#include "shell/context.h"
#include "shell/events.h"
#include "shell/paths.h"
#include "shell/plugin.h"
#include "shell/window.h"

namespace shell {

class App;
class Invoke;

using PageLoadHook = std::function<void(Window& window, const PageLoadEvent& event)>;
// Returns false for a command it does not know (then no reply was sent).
using CommandHandler = std::function<bool(Invoke& invoke)>;
using SetupHook = std::function<Status(App& app)>;
using WindowEventHook = std::function<void(Window& window, WindowEvent& event)>;
// May cancel an ExitRequested event with prevent_exit().
using RunEventHook = std::function<void(App& app, RunEvent& event)>;
// Told which signal arrived; runs on the GUI thread.
using SignalHook = std::function<void(App& app, int signal)>;

class Builder {
 public:
  Builder& plugin(std::unique_ptr<Plugin> plugin);
  Builder& on_page_load(PageLoadHook hook);
  Builder& invoke_handler(CommandHandler handler);
  Builder& setup(SetupHook hook);
  Builder& on_window_event(WindowEventHook hook);
  // Takes over `signals` (SIGHUP, SIGINT, SIGTERM, SIGUSR1, SIGUSR2 or
  // SIGWINCH) from run() on: each arrival is handed to `hook` from the event
  // loop, never inside the signal handler, so the hook may do anything
  // (typically end the program in order with exit()).
  Builder& on_signals(std::vector<int> signals, SignalHook hook);
  // Initialises GTK and creates the application; its declared tray icon is
  // shown once the set-up hook has run, unless the hook removed it.
  // The core plugins "window", "webview" and "path" come before the given ones.
  std::expected<std::unique_ptr<App>, std::string> build(Context context);

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  PageLoadHook page_load_;
  CommandHandler invoke_handler_;
  SetupHook setup_;
  WindowEventHook window_event_;
  std::vector<int> signals_;
  SignalHook signal_hook_;
};

class App {
 public:
  virtual ~App() = default;

  // Runs the event loop; the set-up hook runs once when it is ready. Never
  // returns: the process exits with the loop's status after the Exit event.
  [[noreturn]] virtual void run(RunEventHook hook) = 0;
  // Ends the loop with `status` (from any thread).
  virtual void exit(int status) = 0;

  virtual const Context& context() const = 0;
  virtual const PathResolver& path() const = 0;

  virtual std::shared_ptr<Window> get_window(std::string_view label) const = 0;
  // GDK's primary monitor; nothing when the desktop names none. Any thread.
  virtual std::expected<std::optional<Monitor>, std::string> primary_monitor() const = 0;
  virtual std::vector<std::shared_ptr<Window>> windows() const = 0;

  // The application-wide theme: dark, light, or nothing to follow the system.
  virtual Status set_theme(std::optional<Theme> theme) = 0;
  virtual Status add_capability(const Capability& capability) = 0;
  virtual Status remove_tray_by_id(std::string_view id) = 0;

  virtual Plugin* plugin(std::string_view name) const = 0;

  // Managed state: one value per type, reachable from any thread.
  template <typename T>
  bool manage(std::shared_ptr<T> value) {
    std::lock_guard lock(state_mutex_);
    return state_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
  }
  template <typename T>
  std::shared_ptr<T> state() const {
    std::lock_guard lock(state_mutex_);
    auto it = state_.find(std::type_index(typeid(T)));
    return it == state_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::mutex state_mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> state_;
};

}  // namespace shell
