#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/invoke/dispatch.h"
#include "app/window/last_url.h"
#include "config/lumo_config.h"
#include "lib/app_entry.h"
#include "lib/app_context.h"
#include "lib/display_env.h"
#include "lib/embedded_documents.h"
#include "lib/lifecycle.h"
#include "lib/login_item.h"
#include "lib/second_instance.h"
#include "lib/setup.h"
#include "lib/app_tray.h"
#include "shell/app.h"
#include "shell/config.h"
#include "shell/plugins/notification.h"
#include "shell/plugins/opener.h"
#include "shell/plugins/services.h"
#include "shell/plugins/shell_open.h"
#include "shell/plugins/single_instance.h"
#include "shell/plugins/window_state.h"

namespace orbitdesk {

namespace {

[[noreturn]] void fail_start(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::abort();
}

// The main window's configuration. A configuration without any window cannot
// run at all, so it stops at once, as any index out of range does.
const WindowConfig& first_window_config(const LumoConfig& config) {
  if (config.windows.empty())
    fail_start("index out of bounds: the len is " + std::to_string(config.windows.size()) +
               " but the index is 0");
  return config.windows.front();
}

}  // namespace

void run() {
  // The environment must be final before GTK, WebKitGTK or any thread exists.
  apply_display_env_rules();

  const EmbeddedDocuments& documents = embedded_documents();
  auto lumo_config = parse_app_config(documents.app_config);
  if (!lumo_config) fail_start("Failed to parse lumo config: " + lumo_config.error().to_string());

  auto shell_config = shell::parse_config(documents.build_config);
  if (!shell_config) fail_start("Failed to parse build config: " + shell_config.error());

  if (lumo_config->identity_naming)
    maintain_login_item(shell_config->identifier, shell_config->product_name,
                        lumo_config->launch_at_login);

  shell::Context context = create_context_on_large_stack({});
  if (lumo_config->identity_naming) {
    context.identifier = shell_config->identifier;
    if (shell_config->product_name) {
      context.product_name = *shell_config->product_name;
      context.package_name = *shell_config->product_name;
    }
  }

  shell::Builder builder;

  const bool tray_enabled = lumo_config->system_tray.linux;
  const bool hide_on_close = first_window_config(*lumo_config).hide_on_close;
  const bool restore_last_url = should_restore_last_url(first_window_config(*lumo_config));
  std::string activation_shortcut = first_window_config(*lumo_config).activation_shortcut;
  const bool start_fullscreen = first_window_config(*lumo_config).fullscreen;
  const bool start_hidden = first_window_config(*lumo_config).start_to_tray && tray_enabled;
  const bool multi_window = lumo_config->multi_window;
  const bool multi_instance = lumo_config->multi_instance;

  const RevealClaimed reveal_claimed = std::make_shared<std::atomic<bool>>(false);

  // Popups are transient: their geometry is never stored. A main window that
  // starts full screen has only that state stored and restored.
  shell::WindowStateOptions window_state;
  window_state.flags = start_fullscreen ? shell::WindowStateFlags::FULLSCREEN
                                        : shell::WindowStateFlags::SIZE | shell::WindowStateFlags::POSITION |
                                              shell::WindowStateFlags::MAXIMIZED |
                                              shell::WindowStateFlags::DECORATIONS;
  window_state.label_filter = [](const std::string& label) { return window_state_label_filter(label); };
  builder.plugin(shell::window_state_plugin(std::move(window_state)));
  builder.plugin(std::make_unique<shell::OAuthPlugin>());
  builder.plugin(std::make_unique<shell::HttpPlugin>());
  builder.plugin(std::make_unique<shell::ShellOpenPlugin>());
  builder.plugin(std::make_unique<shell::NotificationPlugin>());
  builder.plugin(std::make_unique<shell::OpenerPlugin>());
  if (!multi_instance) {
    builder.plugin(shell::single_instance_plugin(
        [reveal_claimed, multi_window](shell::App& app, std::vector<std::string> args, std::string cwd) {
          on_second_instance(app, args, cwd, reveal_claimed, multi_window);
        }));
  }

  builder.on_page_load([reveal_claimed, start_hidden, start_fullscreen](shell::Window& window,
                                                                        const shell::PageLoadEvent& event) {
    handle_page_load(window, event, reveal_claimed, start_hidden, start_fullscreen);
  });
  builder.invoke_handler([](shell::Invoke& invoke) { return handle_invoke(invoke); });
  // The hook runs once; it takes its inputs out so they are released with it.
  auto setup_inputs = std::make_shared<std::optional<SetupInputs>>(SetupInputs{
      .shell_config = std::move(*shell_config),
      .lumo_config = std::move(*lumo_config),
      .activation_shortcut = std::move(activation_shortcut),
      .reveal_claimed = reveal_claimed,
      .tray_enabled = tray_enabled,
      .start_fullscreen = start_fullscreen,
      .multi_window = multi_window,
      .start_hidden = start_hidden,
  });
  builder.setup([setup_inputs](shell::App& app) -> shell::Status {
    if (!setup_inputs->has_value()) std::abort();  // the shell runs set-up once
    SetupInputs inputs = std::move(**setup_inputs);
    setup_inputs->reset();
    return setup_app(app, std::move(inputs));
  });
  builder.on_window_event([reveal_claimed, restore_last_url, hide_on_close](shell::Window& window,
                                                                            shell::WindowEvent& event) {
    handle_window_event(window, event, reveal_claimed, restore_last_url, hide_on_close);
  });

  // A session ends its programs with SIGTERM at logout, a terminal with
  // SIGINT or SIGHUP: each ends the program as the tray's Quit does, so
  // nothing the user had is lost.
  builder.on_signals({SIGTERM, SIGINT, SIGHUP},
                     [start_fullscreen](shell::App& app, int) { quit_application(app, start_fullscreen); });

  auto app = builder.build(std::move(context));
  if (!app) {
    std::fprintf(stderr, "[Lumo] Failed to build the application: %s\n", app.error().c_str());
    std::exit(1);
  }
  (*app)->run([restore_last_url](shell::App& app, const shell::RunEvent& event) {
    handle_run_event(app, event, restore_last_url);
  });
  // The loop ends the process itself; coming back here cannot happen.
  std::abort();
}

}  // namespace orbitdesk
