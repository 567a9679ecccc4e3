#pragma once
// The application configuration records read from "lumo.json".
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbitdesk {

// One value per operating system; only `linux` is read on this platform.
template <typename T>
struct PlatformSpecific {
  T macos{};
  T linux{};
  T windows{};
  bool operator==(const PlatformSpecific&) const = default;
};

// The options of one window. Fields are in the document's declared order,
// which is also the element order of the array form.
struct WindowConfig {
  std::string url;
  bool hide_title_bar = false;
  bool transparent_title_bar = false;
  bool hide_window_decorations = false;
  bool fullscreen = false;
  bool maximize = false;
  double width = 0;
  double height = 0;
  bool resizable = false;
  std::string url_type;
  bool always_on_top = false;
  bool dark_mode = false;
  bool disabled_web_shortcuts = false;
  std::string activation_shortcut;
  bool hide_on_close = false;
  bool incognito = false;
  bool restore_last_url = true;
  bool password_autosave = false;
  std::optional<std::string> title;
  bool enable_wasm = false;
  bool new_window = false;
  bool start_to_tray = false;
  bool force_internal_navigation = false;
  std::string internal_url_regex;
  bool enable_find = false;
  bool navigation_buttons = false;
  bool hide_dock_icon = false;
  bool site_styles = true;
  std::uint32_t zoom = 100;
  double min_width = 0;
  double min_height = 0;
  bool ignore_certificate_errors = false;
  bool operator==(const WindowConfig&) const = default;
};

struct LumoConfig {
  std::vector<WindowConfig> windows;
  PlatformSpecific<std::string> user_agent;
  PlatformSpecific<bool> system_tray;
  std::string system_tray_path;
  std::string proxy_url;
  std::string download_dir;
  bool basic_auth = false;
  bool multi_instance = false;
  bool multi_window = false;
  bool launch_at_login = false;
  std::vector<std::string> content_blocking;
  // Filled by no key: the reader leaves them like this and nothing changes them.
  std::optional<std::string> user_script;
  bool identity_naming = false;
  bool operator==(const LumoConfig&) const = default;
};

// A reading error: what went wrong, and where the reader stopped (1-based).
struct ConfigError {
  std::string message;
  std::size_t line = 0;
  std::size_t column = 0;
  // "<message> at line <line> column <column>"
  std::string to_string() const;
};

// Reads a whole "lumo.json" document strictly: one value, then only whitespace.
std::expected<LumoConfig, ConfigError> parse_app_config(std::string_view text);

// Records are plain values: a copy is deep and releasing a record releases
// everything it owns.
inline LumoConfig clone_lumo_config(const LumoConfig& config) { return config; }

}  // namespace orbitdesk
