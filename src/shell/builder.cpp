/*
 * Gathers plugins and hooks through chained setters, then moves them all into one Application in
 * build(). Plugins add up over repeated calls, while setting a hook again replaces the earlier
 * one. Build() must run on the thread that will later call run(), which aborts on another.
 */
#include <gtk/gtk.h>

#include "shell/app.h"
#include "shell/application.h"
#include "shell/gui_thread.h"
#include "shell/plugins/path_commands.h"
#include "shell/plugins/webview_commands.h"
#include "shell/plugins/window_commands.h"

namespace shell {

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::on_page_load(PageLoadHook hook) {
  page_load_ = std::move(hook);
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  invoke_handler_ = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::on_window_event(WindowEventHook hook) {
  window_event_ = std::move(hook);
  return *this;
}

Builder& Builder::on_signals(std::vector<int> signals, SignalHook hook) {
  signals_ = std::move(signals);
  signal_hook_ = std::move(hook);
  return *this;
}

std::expected<std::unique_ptr<App>, std::string> Builder::build(Context context) {
  // Comes before anything is moved out, so after this failure the builder still holds its plugins
  // and hooks.
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(std::string("cannot initialise GTK: no display"));
  // The thread that builds the application runs its event loop.
  mark_gui_thread();

  // The core plugins come with every application, ahead of the program's own.
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(std::make_unique<WindowCommandsPlugin>());
  plugins.push_back(std::make_unique<WebviewCommandsPlugin>());
  plugins.push_back(std::make_unique<PathPlugin>());
  // Order matters: events reach plugins in this sequence, and lookup by name returns the first
  // match, so a core plugin wins over a later one of the same name.
  for (auto& plugin : plugins_) plugins.push_back(std::move(plugin));
  plugins_.clear();

  auto app = std::make_unique<Application>(
      std::move(context), std::move(plugins),
      Hooks{std::move(page_load_), std::move(invoke_handler_), std::move(setup_), std::move(window_event_),
            std::move(signals_), std::move(signal_hook_)});
  // Capabilities are in place before plugin set-up runs. If either step fails, the application is
  // destroyed on return, which closes its open windows.
  if (auto loaded = app->load_capabilities(); !loaded) return std::unexpected(loaded.error());
  if (auto ready = app->setup_plugins(); !ready) return std::unexpected(ready.error());
  return std::unique_ptr<App>(std::move(app));
}

}  // namespace shell
