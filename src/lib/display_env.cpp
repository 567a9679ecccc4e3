/*
 * Works out which environment variables the graphics stack needs changed, and changes them.
 * apply_display_env_rules takes a snapshot, passes it with the engine's version to
 * decide_display_env, and carries out the returned changes in order. The deciding functions look
 * at the snapshot and not at the process environment, so equal inputs give equal changes.
 * decide_gdk_backend runs first and writes its choice into the working copy that decide_webkit
 * then reads.
 */
#include "lib/display_env.h"

#include <array>
#include <cstdlib>
#include <memory>

#include <glib.h>
#include <webkit2/webkit2.h>

namespace orbitdesk {

namespace {

constexpr std::string_view GDK_BACKEND = "GDK_BACKEND";
constexpr std::string_view WAYLAND_DISPLAY = "WAYLAND_DISPLAY";
constexpr std::string_view DISPLAY = "DISPLAY";
constexpr std::string_view SAFE_MODE = "LUMO_LINUX_WEBKIT_SAFE_MODE";
constexpr std::string_view NIRI_SOCKET = "NIRI_SOCKET";
constexpr std::string_view DISABLE_DMABUF = "WEBKIT_DISABLE_DMABUF_RENDERER";
constexpr std::string_view DISABLE_COMPOSITING = "WEBKIT_DISABLE_COMPOSITING_MODE";
constexpr std::string_view FORCE_SHM = "WEBKIT_DMABUF_RENDERER_FORCE_SHM";

constexpr std::array<std::string_view, 3> SESSION_DESKTOP_VARIABLES{
    "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION"};

// A variable used by a rule must be listed here too: read_display_env copies just these, and the
// snapshot reports others as unset.
constexpr std::array<std::string_view, 11> READ_VARIABLES{
    GDK_BACKEND,          WAYLAND_DISPLAY,       DISPLAY,         SAFE_MODE,
    "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", NIRI_SOCKET,
    DISABLE_DMABUF,       DISABLE_COMPOSITING,   FORCE_SHM};

bool is_valid_utf8(std::string_view bytes) {
  // g_utf8_validate refuses NUL bytes inside the length, which an environment
  // value cannot hold anyway.
  return g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
}

// The Unicode White_Space property. GLib's test leaves out VT and NEL.
bool is_unicode_white_space(gunichar c) {
  return g_unichar_isspace(c) || c == 0x0B || c == 0x85;
}

// `text` must be valid UTF-8.
std::string_view trim_unicode_white_space(std::string_view text) {
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  while (begin < end && is_unicode_white_space(g_utf8_get_char(begin))) {
    begin = g_utf8_next_char(begin);
  }
  while (end > begin) {
    // Steps back by a whole character, so a multi-byte space such as U+3000 goes in one piece.
    // Text made of spaces alone has already brought `begin` up to `end`, and this loop does not
    // run.
    const char* last = g_utf8_find_prev_char(begin, end);
    if (last == nullptr || !is_unicode_white_space(g_utf8_get_char(last))) break;
    end = last;
  }
  // The result points into the caller's text and must not outlive it.
  return {begin, static_cast<std::size_t>(end - begin)};
}

// Only A to Z are folded, whatever the locale; other bytes must match exactly.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (g_ascii_tolower(a[i]) != g_ascii_tolower(b[i])) return false;
  }
  return true;
}

// The value as text: nullopt when unset or not valid UTF-8.
std::optional<std::string> text_value(const EnvSnapshot& env, std::string_view name) {
  auto value = env.get(name);
  if (value && !is_valid_utf8(*value)) return std::nullopt;
  return value;
}

bool is_present(const EnvSnapshot& env, std::string_view name) {
  return env_value_present(env.get(name));
}

// With a minimum of 2.52, both 2.52 and 3.0 count as new and 2.50 does not; the minor number
// matters only when the major ones are equal.
bool is_new_webkit(int major_version, int minor_version) {
  return major_version > WEBKIT_DMABUF_MIN_VERSION.major_version ||
         (major_version == WEBKIT_DMABUF_MIN_VERSION.major_version &&
          minor_version >= WEBKIT_DMABUF_MIN_VERSION.minor_version);
}

void decide_gdk_backend(EnvSnapshot& env, std::vector<EnvChange>& changes) {
  // Acts only when Wayland is the sole display on offer and no back-end was named. With DISPLAY
  // present as well, the choice stays with GDK.
  if (is_present(env, GDK_BACKEND) || !is_present(env, WAYLAND_DISPLAY) ||
      is_present(env, DISPLAY)) {
    return;
  }
  // A blank value is replaced too: GDK would otherwise pick its own default.
  EnvChange change{std::string(GDK_BACKEND), "wayland"};
  env.values[change.name] = change.value;
  changes.push_back(std::move(change));
}

// The override is judged first, then niri, then the session type and engine version. An override
// of "0" removes settings, "1" turns safe mode on, and a blank or invalid one leaves the decision
// to the remaining rules.
void decide_webkit(const EnvSnapshot& env, int webkit_major, int webkit_minor,
                   std::vector<EnvChange>& changes) {
  const auto override_text = text_value(env, SAFE_MODE);
  if (override_text && is_webkit_safe_mode_off(*override_text)) {
    // The user wants the engine's defaults back, even over their own settings.
    for (std::string_view name : {DISABLE_DMABUF, DISABLE_COMPOSITING}) {
      // Only variables that exist are listed for removal. FORCE_SHM is not touched on this path.
      if (env.is_set(name)) changes.push_back({std::string(name), std::nullopt});
    }
    return;
  }

  const bool safe = env_value_present(override_text);
  // Safe mode skips the niri test, so on niri it still switches off both the renderer and
  // compositing.
  const bool niri =
      !safe && is_niri_session(env.get(NIRI_SOCKET), collect_session_desktop_values(env));
  // On niri the engine's own rendering choice is left alone.
  const bool keep_dmabuf = !safe && niri;

  // Outside safe mode, compositing is switched off only on Wayland without niri. A back-end of "
  // X11 " counts as x11 and keeps it on; a list such as "x11,wayland" does not match and falls
  // through to the Wayland test.
  bool disable_compositing = false;
  if (safe) {
    disable_compositing = true;
  } else if (const auto backend = text_value(env, GDK_BACKEND);
             backend && equals_ignoring_ascii_case(trim_unicode_white_space(*backend), "x11")) {
    disable_compositing = false;
  } else if (!is_present(env, WAYLAND_DISPLAY)) {
    disable_compositing = false;
  } else {
    disable_compositing = !niri;
  }

  // is_set rather than is_present: even an empty value counts as the user's choice and is not
  // overwritten.
  const bool dmabuf_set = env.is_set(DISABLE_DMABUF);
  const bool compositing_set = env.is_set(DISABLE_COMPOSITING);
  // On a plain Wayland session with nothing set, 2.52 gets the single change FORCE_SHM=1, while
  // 2.50 goes on to get both DISABLE variables. If the user has set either of those, a new engine
  // takes the lower path too, and only the unset one can be added.
  if (is_new_webkit(webkit_major, webkit_minor) && !safe && !keep_dmabuf && !dmabuf_set &&
      !compositing_set) {
    // Newer engines keep the DMA-BUF renderer but with shared-memory buffers,
    // so no GPU buffer has to be shared with the driver.
    if (!env.is_set(FORCE_SHM)) changes.push_back({std::string(FORCE_SHM), "1"});
    return;
  }
  if (!keep_dmabuf && !dmabuf_set) changes.push_back({std::string(DISABLE_DMABUF), "1"});
  if (disable_compositing && !compositing_set) {
    changes.push_back({std::string(DISABLE_COMPOSITING), "1"});
  }
}

}  // namespace

std::optional<std::string> EnvSnapshot::get(std::string_view name) const {
  auto it = values.find(name);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

bool EnvSnapshot::is_set(std::string_view name) const {
  auto it = values.find(name);
  return it != values.end() && it->second.has_value();
}

bool env_value_present(const std::optional<std::string>& value) {
  // Validity is tested first because trimming walks the bytes as UTF-8.
  return value && is_valid_utf8(*value) && !trim_unicode_white_space(*value).empty();
}

// The whole word must match: " OFF " is accepted, "offline" is not. Blank text matches nothing, so
// it does not switch the rules off.
bool is_webkit_safe_mode_off(std::string_view override_text) {
  if (!is_valid_utf8(override_text)) return false;
  const std::string_view trimmed = trim_unicode_white_space(override_text);
  std::unique_ptr<gchar, decltype(&g_free)> lowered(
      g_utf8_strdown(trimmed.data(), static_cast<gssize>(trimmed.size())), &g_free);
  const std::string_view word(lowered.get());
  for (std::string_view off : {"0", "false", "off", "no", "native", "disabled"}) {
    if (word == off) return true;
  }
  return false;
}

std::vector<std::optional<std::string>> collect_session_desktop_values(const EnvSnapshot& env) {
  std::vector<std::optional<std::string>> values;
  for (std::string_view name : SESSION_DESKTOP_VARIABLES) values.push_back(text_value(env, name));
  return values;
}

bool is_niri_session(const std::optional<std::string>& niri_socket,
                     const std::vector<std::optional<std::string>>& session_desktop_values) {
  if (env_value_present(niri_socket)) return true;
  for (const auto& value : session_desktop_values) {
    if (!value) continue;
    std::string_view rest = *value;
    while (true) {
      const auto cut = rest.find_first_of(":;, ");
      // For "GNOME:Niri" the first piece fails and the second matches; "niri-session" is one piece
      // and does not. Without a further separator `cut` is npos, and substr takes all that
      // remains.
      if (equals_ignoring_ascii_case(rest.substr(0, cut), "niri")) return true;
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 1);
    }
  }
  return false;
}

std::vector<EnvChange> decide_display_env(const EnvSnapshot& env, int webkit_major,
                                          int webkit_minor) {
  std::vector<EnvChange> changes;
  // A copy, so that the back-end choice can be recorded without altering the caller's snapshot.
  EnvSnapshot current = env;
  decide_gdk_backend(current, changes);
  decide_webkit(current, webkit_major, webkit_minor, changes);
  return changes;
}

EnvSnapshot read_display_env() {
  EnvSnapshot env;
  for (std::string_view name : READ_VARIABLES) {
    const std::string key(name);
    const char* value = std::getenv(key.c_str());
    // The text is copied at once, since a later setenv may invalidate the pointer from getenv.
    env.values[key] = value ? std::optional<std::string>(value) : std::nullopt;
  }
  return env;
}

void apply_display_env_rules() {
  const auto changes =
      decide_display_env(read_display_env(), static_cast<int>(webkit_get_major_version()),
                         static_cast<int>(webkit_get_minor_version()));
  for (const auto& change : changes) {
    // The overwrite flag must be 1: a blank GDK_BACKEND may already exist, and with 0 setenv would
    // keep it and still report success.
    const int status = change.value ? setenv(change.name.c_str(), change.value->c_str(), 1)
                                    : unsetenv(change.name.c_str());
    // Fixed names and values: a refusal means the environment itself is broken.
    if (status != 0) std::abort();
  }
}

}  // namespace orbitdesk
