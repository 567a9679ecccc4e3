/*
 * Builds a window from the first window configuration. build_configured_window() checks the
 * address kind and passes on to build_window(), which prepares the data directory, settles the
 * start address and size, gathers page scripts and handlers, and builds the window hidden. Popups
 * take the same path with window features set. The hooks that need the live web view are installed
 * last, and their failure does not fail the build.
 */
#include "app/window/app_window_builder.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/window/download_handler.h"
#include "app/window/frame_link_channel.h"
#include "app/window/header_bar.h"
#include "app/window/last_url.h"
#include "app/window/new_window.h"
#include "app/window/page_script_plan.h"
#include "app/window/webkit_hooks.h"
#include "app/window/window_labels.h"
#include "app/window/window_size.h"
#include "config/window_config_json.h"
#include "inject/scripts.h"
#include "shell/app.h"
#include "shell/page_bridge.h"
#include "shell/page_script.h"
#include "shell/paths.h"
#include "shell/url.h"
#include "shell/window_label_question.h"

namespace orbitdesk {

namespace {

namespace fs = std::filesystem;

constexpr const char* no_window_configuration = "lumo.json must define at least one window configuration";

}  // namespace

// The result names the folder that prepare_data_directory() makes, so a changed name points the
// window at another folder and leaves earlier data behind.
std::string data_directory_name(const LumoConfig& config, const shell::Config& shell_config) {
  if (config.identity_naming) return shell_config.identifier;
  return shell_config.product_name.value_or("lumo");
}

std::expected<std::string, std::string> prepare_data_directory(const shell::PathResolver& paths,
                                                               const std::string& name) {
  auto base = paths.config_dir();
  if (!base) return std::unexpected(fmt::format("Failed to resolve config dir: {}", base.error()));
  const fs::path folder = fs::path(*base) / name;
  std::error_code error;
  // A failed exists() counts as absent; create_directories() then overwrites the error code with
  // its own outcome, so only that one is reported.
  if (!fs::exists(folder, error)) {
    fs::create_directories(folder, error);
    if (error) return std::unexpected(fmt::format("Can't create dir {}: {}", folder.string(), error.message()));
  }
  return folder.string();
}

std::string page_config_script(const WindowConfig& window, bool popup) {
  auto serialized = serialize_window_config(window);
  // A configuration that cannot be serialized becomes null, the object check skips the extra
  // fields, and the script reads "window.lumoConfig = null".
  nlohmann::json value = serialized ? std::move(*serialized) : nlohmann::json(nullptr);
  if (value.is_object()) {
    // The site styles are always on in this program, whatever the document says.
    value["site_styles"] = true;
    if (popup) value["page_popup"] = true;
  }
  std::string text;
  try {
    text = value.dump();
  } catch (const nlohmann::json::exception&) {
    // Text that is not valid UTF-8 cannot be written as JSON.
    text = "{}";
  }
  return "window.lumoConfig = " + text;
}

// Makes one script that serves a window and its popups: the page picks the object at run time by
// asking for its window label. The result has the form "window.lumoConfig = Q ? P : O", with Q the
// label test, P the popup's object and O the window's own.
std::string shared_page_config_script(const WindowConfig& window) {
  constexpr std::string_view prefix = "window.lumoConfig = ";
  // Cuts off the assignment to keep the bare value. The prefix must equal the text
  // page_config_script() begins with, or the cut falls in the wrong place.
  const std::string own = page_config_script(window, false).substr(prefix.size());
  const std::string popup = page_config_script(window, true).substr(prefix.size());
  const std::string in_popup =
      shell::page_call(inject::in_popup.text, {shell::window_label_question, std::string(popup_label_prefix)});
  return std::string(prefix) + in_popup + " ? " + popup + " : " + own;
}

std::string window_title(const WindowConfig& window, const shell::Config& shell_config) {
  // A title that is set but empty still wins over the product name.
  if (window.title) return *window.title;
  return shell_config.product_name.value_or("");
}

// Each optional part begins with a space, because the builder gets all switches as one string.
std::string browser_args(const WindowConfig& window) {
  std::string args = "--disable-blink-features=AutomationControlled";
  if (window.ignore_certificate_errors) args += " --ignore-certificate-errors";
  if (window.enable_wasm) args += " --enable-features=SharedArrayBuffer --enable-unsafe-webgpu";
  return args;
}

// Nothing for an empty or unparsable address; otherwise the address as the parser writes it, which
// can differ from the configured text.
std::optional<std::string> proxy_for(const LumoConfig& config) {
  if (config.proxy_url.empty()) return std::nullopt;
  auto parsed = shell::Url::parse(config.proxy_url);
  if (!parsed) return std::nullopt;
  return parsed->to_string();
}

WindowResult build_configured_window(shell::App& app, const LumoConfig& config, const shell::Config& shell_config,
                                     std::string label) {
  // front() on an empty vector is undefined, so this check comes first; build_window() repeats it
  // for callers that go there directly.
  if (config.windows.empty()) return std::unexpected(no_window_configuration);
  const WindowConfig& window = config.windows.front();
  if (window.url_type != "web" && window.url_type != "local")
    return std::unexpected(fmt::format("url_type must be 'web' or 'local', got '{}'", window.url_type));
  // Both kinds start from the same app-relative address: an absolute address
  // resolves to itself, a relative one to the packaged content.
  return build_window(app, config, shell_config, {shell::AppUrl{window.url}, std::nullopt, std::move(label), false});
}

WindowResult build_window(shell::App& app, const LumoConfig& config, const shell::Config& shell_config,
                          WindowBuildParams params) {
  auto data_directory = prepare_data_directory(app.path(), data_directory_name(config, shell_config));
  if (!data_directory) return std::unexpected(data_directory.error());
  if (config.windows.empty()) return std::unexpected(no_window_configuration);
  const WindowConfig& window = config.windows.front();

  // Only the main window resumes. A stored address replaces the one the caller gave; when none can
  // be read, the caller's address stays.
  if (params.label == main_window_label && should_restore_last_url(window)) {
    if (auto last = read_last_url(app.path())) params.start_url = shell::ExternalUrl{std::move(*last)};
  }

  // The presence of features selects the popup's page object here and the title handler below;
  // whether the window is shown in this function depends on params.popup instead.
  const bool with_features = params.features.has_value();
  // A popup runs its opener's scripts (see shared_page_config_script); its
  // own object is still made here for the record of what it was given.
  const std::string page_config =
      with_features ? page_config_script(window, true) : shared_page_config_script(window);
  const shell::LogicalSize configured_size{window.width, window.height};
  // A failed query leaves the size unchanged, like having no primary monitor.
  const auto monitor = app.primary_monitor();
  const shell::LogicalSize size = clamp_window_size(configured_size, monitor.value_or(std::nullopt));

  // The handler runs after this function has returned, so its lambda shares ownership of the
  // context. The application is held as a bare pointer and must outlive the window's handlers.
  auto new_window_context = std::make_shared<const NewWindowContext>(
      NewWindowContext{shell_config, &app, config, window.new_window});
  // The download lambda below stores a copy of this state; the shared pointer makes the copies
  // work on one list of pending downloads.
  const DownloadHandlerState download_state{&app, std::make_shared<PendingDownloads>()};

  shell::WindowBuilder builder(app, params.label, params.start_url);
  // Built hidden whatever the configuration says; only a popup is shown further down.
  builder.title(window_title(window, shell_config))
      .visible(false)
      .user_agent(config.user_agent.linux)
      .resizable(window.resizable)
      .maximized(window.maximize)
      .inner_size(size)
      .always_on_top(window.always_on_top)
      .incognito(window.incognito);
  if (auto min_size = min_inner_size(window)) builder.min_inner_size(*min_size);
  builder.drag_drop_handler(false).on_new_window(
      [new_window_context](const shell::NewWindowRequest& request) {
        return handle_new_window_request(*new_window_context, request);
      });
  // One secret per window (its popups run its scripts and share its
  // channel), known to the frame link bridge and to the channel's handler.
  const std::string frame_link_proof = shell::make_bridge_key();
  for (shell::UserScript& script : page_scripts(config, page_config, frame_link_proof))
    builder.initialization_script(std::move(script));
  builder.script_channel(frame_link_channel_name, frame_link_handler(frame_link_proof));
  // Without dark mode no theme is passed, rather than a light one.
  builder.data_directory(*data_directory)
      .theme(window.dark_mode ? std::optional(shell::Theme::Dark) : std::nullopt);
  if (window.hide_window_decorations) {
    builder.decorations(false);
  } else {
    // GTK takes a title bar only from a window that is not realized yet, and
    // the build lays the window out before its first page.
    builder.prepare_gtk_window(add_header_bar);
  }
  builder.additional_browser_args(browser_args(window));
  if (auto proxy = proxy_for(config)) builder.proxy_url(std::move(*proxy));
  if (params.features) {
    builder.window_features(*params.features).on_document_title_changed(on_popup_title_changed);
  }
  builder
      .on_download([download_state](shell::Window& source, shell::DownloadEvent event) {
        return handle_download_event(download_state, source, event);
      })
      .on_navigation(allow_navigation);

  // The settings above only take effect as a window here, so anything that must be in place before
  // the first page belongs before this call.
  auto built = builder.build();
  if (!built) return std::unexpected(std::move(built.error()));
  std::shared_ptr<shell::Window> result = std::move(*built);

  // A popup that cannot be shown is reported as an error and the caller gets no window. Other
  // windows are returned without being shown here.
  if (params.popup) {
    if (auto shown = result->show(); !shown) return std::unexpected(std::move(shown.error()));
  }

  // A failure is only printed: the window is still returned, but without the handlers for media
  // permissions and recovery.
  auto hooks = result->with_webview([](WebKitWebView* view) { install_webkit_hooks(view); });
  if (!hooks)
    std::fprintf(stderr, "[Lumo] Failed to access WebKitGTK for media permissions and recovery: %s\n",
                 hooks.error().c_str());
  return result;
}

}  // namespace orbitdesk
