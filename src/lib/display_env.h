#pragma once
// Environment adjustments made before GTK and WebKitGTK start: the GDK back-end
// on Wayland-only sessions, and the web engine's DMA-BUF renderer and
// compositing mode chosen from an override, the engine version and whether the
// session runs niri. The decision is pure; one thin applier touches the real
// process environment.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbitdesk {

// The environment variables the rules look at. A variable missing from
// `values`, or mapped to nullopt, is unset; a value is the raw bytes, which
// may be empty or not valid UTF-8.
struct EnvSnapshot {
  std::map<std::string, std::optional<std::string>, std::less<>> values;

  std::optional<std::string> get(std::string_view name) const;
  // Set in the environment, whatever the value (empty and non-UTF-8 included).
  bool is_set(std::string_view name) const;
};

// One change to the environment: `value` nullopt removes the variable.
struct EnvChange {
  std::string name;
  std::optional<std::string> value;
  bool operator==(const EnvChange&) const = default;
};

struct WebKitVersion {
  int major_version = 0;
  int minor_version = 0;
};

// From this engine version on, the DMA-BUF renderer is kept on and forced to
// shared memory instead of being switched off.
inline constexpr WebKitVersion WEBKIT_DMABUF_MIN_VERSION{2, 52};

// Set, valid UTF-8, and not empty once Unicode white space is trimmed from
// both ends.
bool env_value_present(const std::optional<std::string>& value);

// The override asks for the engine's own defaults: trimmed and lower-cased it
// is one of "0", "false", "off", "no", "native", "disabled".
bool is_webkit_safe_mode_off(std::string_view override_text);

// "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION" in this
// order; an entry is nullopt when unset or not valid UTF-8 (empty stays).
std::vector<std::optional<std::string>> collect_session_desktop_values(const EnvSnapshot& env);

// A present niri socket, or a desktop value with a piece (split at ':', ';',
// ',' and ' ') equal to "niri" ignoring ASCII case.
bool is_niri_session(const std::optional<std::string>& niri_socket,
                     const std::vector<std::optional<std::string>>& session_desktop_values);

// The changes to make, in order: first the GDK back-end, then the web engine
// variables (which see the back-end change).
std::vector<EnvChange> decide_display_env(const EnvSnapshot& env, int webkit_major, int webkit_minor);

// Every variable the rules read, from the process environment.
EnvSnapshot read_display_env();

// Reads the process environment and the engine's run-time version, and applies
// the decision. Must run on the main thread before any other thread exists and
// before GTK or WebKitGTK is initialised. Aborts if the environment refuses a
// change.
void apply_display_env_rules();

}  // namespace orbitdesk
