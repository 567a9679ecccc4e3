/*
 * Converts the map of window states to JSON text and back, and moves that text to and from disk.
 * The document is one object with a member per window label, and both directions use the same
 * keys, so a key changed in one must change in the other. Reading is strict about the file and the
 * top level but lenient below: a bad part becomes absent, which later code treats as never
 * recorded.
 */
#include "shell/plugins/window_state.h"

#include <cerrno>

#include <fmt/format.h>
#include <glib.h>
#include <nlohmann/json.hpp>

#include "shell/gobject_holder.h"
#include "shell/json_document.h"

// The store's file, its text and its reading and writing, apart from the
// windows and GTK: the file is outside text, and its reader is fuzzed alone.

namespace shell {

namespace {

using nlohmann::json;

// Larger than any screen; a bigger number in the file is not a real size.
constexpr std::int64_t max_extent = 1 << 16;

// Gives the integer under `key` when it lies within `low` and `high`, both included. A fraction
// such as 800.0 counts as absent. `high` must not be negative, as it is compared unsigned below.
std::optional<std::int32_t> int_in(const json& object, const char* key, std::int64_t low, std::int64_t high) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  // Must precede the signed read: 18446744073709551615 would turn into -1 there and pass as a
  // valid x.
  if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(high)) return std::nullopt;
  const auto value = it->get<std::int64_t>();
  if (value < low || value > high) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::optional<bool> flag_in(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

WindowState state_from(const json& object) {
  WindowState state;
  auto width = int_in(object, "width", 1, max_extent);
  auto height = int_in(object, "height", 1, max_extent);
  // Half a pair is dropped: a width without a usable height gives no size. The position below
  // follows the same rule.
  if (width && height) state.size = WindowGeometrySize{*width, *height};
  auto x = int_in(object, "x", -max_extent, max_extent);
  auto y = int_in(object, "y", -max_extent, max_extent);
  if (x && y) state.position = WindowGeometryPosition{*x, *y};
  state.maximized = flag_in(object, "maximized");
  state.visible = flag_in(object, "visible");
  state.decorated = flag_in(object, "decorated");
  state.fullscreen = flag_in(object, "fullscreen");
  return state;
}

// Absent parts get no key at all, so they read back as absent.
json state_to(const WindowState& state) {
  json object = json::object();
  if (state.size) {
    object["width"] = state.size->width;
    object["height"] = state.size->height;
  }
  if (state.position) {
    object["x"] = state.position->x;
    object["y"] = state.position->y;
  }
  if (state.maximized) object["maximized"] = *state.maximized;
  if (state.visible) object["visible"] = *state.visible;
  if (state.decorated) object["decorated"] = *state.decorated;
  if (state.fullscreen) object["fullscreen"] = *state.fullscreen;
  return object;
}

}  // namespace

std::string window_states_to_json(const WindowStates& states) {
  // Starts as an object so that an empty map is written as {}; a default json value would be null,
  // which the reader rejects.
  json document = json::object();
  for (const auto& [label, state] : states) document[label] = state_to(state);
  return document.dump(2) + "\n";
}

std::expected<WindowStates, std::string> window_states_from_json(std::string_view text) {
  auto parsed = parse_json_document(text);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const json& document = *parsed;
  if (!document.is_object()) return std::unexpected(std::string("not a JSON object"));
  WindowStates states;
  for (const auto& [label, entry] : document.items()) {
    // An empty object still makes an entry, one whose restore changes nothing.
    if (entry.is_object()) states.emplace(label, state_from(entry));
  }
  return states;
}

std::expected<WindowStates, std::string> read_window_state_file(const std::string& path) {
  gchar* raw = nullptr;
  gsize length = 0;
  GError* raw_error = nullptr;
  if (!g_file_get_contents(path.c_str(), &raw, &length, &raw_error)) {
    OwnedGError error(raw_error);
    // The normal case on a first run, before anything was saved.
    if (g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT)) return WindowStates{};
    // The message is copied into the result before `error` frees it.
    return std::unexpected(std::string(error->message));
  }
  GText text(raw);
  // The length is passed along, so a zero byte inside the file does not cut the text short.
  auto states = window_states_from_json(std::string_view(text.get(), length));
  if (!states) return std::unexpected(fmt::format("{}: {}", path, states.error()));
  return states;
}

Status write_window_state_file(const std::string& path, const WindowStates& states) {
  GText folder(g_path_get_dirname(path.c_str()));
  // An existing folder counts as success and keeps its mode; 0700 applies to the folders created
  // here.
  if (g_mkdir_with_parents(folder.get(), 0700) != 0) {
    return std::unexpected(fmt::format("Cannot create {}: {}", folder.get(), g_strerror(errno)));
  }
  const std::string text = window_states_to_json(states);
  GError* raw_error = nullptr;
  // A failure returns GLib's message. The mode 0666 is narrowed by the process's umask.
  if (!g_file_set_contents_full(path.c_str(), text.data(), static_cast<gssize>(text.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0666, &raw_error)) {
    return std::unexpected(take_error_text(raw_error));
  }
  return {};
}

}  // namespace shell
