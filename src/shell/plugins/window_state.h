#pragma once
// The window-state store: remembers the geometry and state of windows across
// runs. A tracked window gets its saved state back when it is created; its
// state is recorded when it is asked to close and when the run ends, and the
// whole store is written to one JSON file in the application's configuration
// folder.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/plugin.h"

namespace shell {

class App;

// Which parts of a window's state are saved or restored. From a number:
// WindowStateFlags{23}.
enum class WindowStateFlags : std::uint32_t {
  SIZE = 1,
  POSITION = 2,
  MAXIMIZED = 4,
  VISIBLE = 8,
  DECORATIONS = 16,
  FULLSCREEN = 32,
};
inline constexpr std::uint32_t window_state_all = 63;

constexpr WindowStateFlags operator|(WindowStateFlags a, WindowStateFlags b) {
  return WindowStateFlags{static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b)};
}
constexpr bool contains(WindowStateFlags set, WindowStateFlags flag) {
  return (static_cast<std::uint32_t>(set) & static_cast<std::uint32_t>(flag)) != 0;
}

// The store's file name in the application's configuration folder
// (PathResolver::app_config_dir).
inline constexpr const char* default_window_state_file = ".window-state.json";

// One window's remembered state; size and position in physical pixels, as
// the window reports them. A part that was never recorded is absent. Size and position are those of the window when it
// is neither maximized nor full screen, so that leaving either state after a
// restore returns to the user's own geometry.
struct WindowGeometrySize {
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const WindowGeometrySize&) const = default;
};
struct WindowGeometryPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const WindowGeometryPosition&) const = default;
};
struct WindowState {
  std::optional<WindowGeometrySize> size;
  std::optional<WindowGeometryPosition> position;
  std::optional<bool> maximized;
  std::optional<bool> visible;
  std::optional<bool> decorated;
  std::optional<bool> fullscreen;
  bool operator==(const WindowState&) const = default;
};
using WindowStates = std::map<std::string, WindowState, std::less<>>;  // by window label

// Copies into `stored` the parts of `observed` that `flags` selects and that
// were observed; the other parts of `stored` stay as they were.
void merge_window_state(WindowState& stored, const WindowState& observed, WindowStateFlags flags);
// The parts of `state` that `flags` selects: what a restore applies.
WindowState select_window_state(const WindowState& state, WindowStateFlags flags);

// The store file's text, and its reading. A text that is not a JSON object is
// an error; an entry or a part of the wrong shape is skipped, the rest kept.
std::string window_states_to_json(const WindowStates& states);
std::expected<WindowStates, std::string> window_states_from_json(std::string_view text);

// Reads the store file. A missing file is an empty store; a file that cannot
// be read or is not a store is an error.
std::expected<WindowStates, std::string> read_window_state_file(const std::string& path);
// Writes the store file, creating its folder: the text goes to a new file that
// is then renamed over the old one.
Status write_window_state_file(const std::string& path, const WindowStates& states);

struct WindowStateOptions {
  WindowStateFlags flags = WindowStateFlags{window_state_all};
  // False: the window with this label is not tracked. Empty: every label is.
  std::function<bool(const std::string& label)> label_filter;
  std::string file_name = default_window_state_file;
  // Tracked, but not restored when created.
  std::vector<std::string> skip_initial_restore;
  // Never tracked.
  std::vector<std::string> denylist;
};

// Whether the store keeps the window with `label`: the filter admits it and
// the deny list does not name it.
bool window_state_tracks(const WindowStateOptions& options, const std::string& label);

// The plugin "window-state". It has no page commands. The file is read when
// the application is built; a file that cannot be read as a store is ignored
// with one "[shell] " line.
std::unique_ptr<Plugin> window_state_plugin(WindowStateOptions options);

// Records the state of every tracked window now, with `flags`, and writes the
// store file (a new file renamed into place, so a crash never leaves half a
// file). From any thread. An error when the plugin is not registered or the
// file cannot be written.
Status save_window_state(App& app, WindowStateFlags flags);

}  // namespace shell
