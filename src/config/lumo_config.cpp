/*
 * Describes the configuration document as tables of rules, one per record, and reads it through
 * them. Each rule ties a key to a struct member, to the reader for its value and to whether the
 * key must be present. read_app_config_strict starts with the top-level table, whose first three
 * rules lead back to the visit functions for the nested records. The first error ends the reading
 * and travels up unchanged; on success the caller gets a filled LumoConfig.
 */
#include "config/lumo_config.h"

#include "config/config_value_kinds.h"
#include "config/lumo_config_reader.h"
#include "config/record_reader.h"

namespace orbitdesk {

namespace {

// Short names that keep the tables below to one rule per line.
constexpr auto required = FieldPresence::required;
constexpr auto has_default = FieldPresence::has_default;

// Declared order is the array form's element order; the record's own
// initial values are the defaults.
constexpr RecordRules<WindowConfig, 32> window_config_rules{
    expecting_window_config,
    {{
        record_field<&WindowConfig::url, read_text>("url", required),
        record_field<&WindowConfig::hide_title_bar, read_switch>("hide_title_bar", required),
        record_field<&WindowConfig::transparent_title_bar, read_switch>("transparent_title_bar", has_default),
        record_field<&WindowConfig::hide_window_decorations, read_switch>("hide_window_decorations", has_default),
        record_field<&WindowConfig::fullscreen, read_switch>("fullscreen", required),
        record_field<&WindowConfig::maximize, read_switch>("maximize", required),
        record_field<&WindowConfig::width, read_number>("width", required),
        record_field<&WindowConfig::height, read_number>("height", required),
        record_field<&WindowConfig::resizable, read_switch>("resizable", required),
        record_field<&WindowConfig::url_type, read_text>("url_type", required),
        record_field<&WindowConfig::always_on_top, read_switch>("always_on_top", required),
        record_field<&WindowConfig::dark_mode, read_switch>("dark_mode", required),
        record_field<&WindowConfig::disabled_web_shortcuts, read_switch>("disabled_web_shortcuts", required),
        record_field<&WindowConfig::activation_shortcut, read_text>("activation_shortcut", required),
        record_field<&WindowConfig::hide_on_close, read_switch>("hide_on_close", required),
        record_field<&WindowConfig::incognito, read_switch>("incognito", required),
        record_field<&WindowConfig::restore_last_url, read_switch>("restore_last_url", has_default),
        record_field<&WindowConfig::password_autosave, read_switch>("password_autosave", has_default),
        record_field<&WindowConfig::title, read_optional_text>("title", has_default),
        record_field<&WindowConfig::enable_wasm, read_switch>("enable_wasm", required),
        record_field<&WindowConfig::new_window, read_switch>("new_window", has_default),
        record_field<&WindowConfig::start_to_tray, read_switch>("start_to_tray", required),
        record_field<&WindowConfig::force_internal_navigation, read_switch>("force_internal_navigation", has_default),
        record_field<&WindowConfig::internal_url_regex, read_text>("internal_url_regex", has_default),
        record_field<&WindowConfig::enable_find, read_switch>("enable_find", has_default),
        record_field<&WindowConfig::navigation_buttons, read_switch>("navigation_buttons", has_default),
        record_field<&WindowConfig::hide_dock_icon, read_switch>("hide_dock_icon", has_default),
        record_field<&WindowConfig::site_styles, read_switch>("site_styles", has_default),
        record_field<&WindowConfig::zoom, read_whole_number>("zoom", has_default),
        record_field<&WindowConfig::min_width, read_number>("min_width", has_default),
        record_field<&WindowConfig::min_height, read_number>("min_height", has_default),
        record_field<&WindowConfig::ignore_certificate_errors, read_switch>("ignore_certificate_errors", has_default),
    }},
};

// One text for each platform, and a document has to give the three of them whichever platform it
// runs on. GCC predefines linux as a macro in its GNU dialects, so a member of that name needs a
// strict standard mode or an #undef.
constexpr RecordRules<PlatformSpecific<std::string>, 3> user_agents_rules{
    expecting_platform_specific,
    {{
        record_field<&PlatformSpecific<std::string>::macos, read_text>("macos", required),
        record_field<&PlatformSpecific<std::string>::linux, read_text>("linux", required),
        record_field<&PlatformSpecific<std::string>::windows, read_text>("windows", required),
    }},
};

// Keep the keys and their order the same as in user_agents_rules: match_platform_specific_key
// looks only there and answers for both records.
constexpr RecordRules<PlatformSpecific<bool>, 3> tray_switches_rules{
    expecting_platform_specific,
    {{
        record_field<&PlatformSpecific<bool>::macos, read_switch>("macos", required),
        record_field<&PlatformSpecific<bool>::linux, read_switch>("linux", required),
        record_field<&PlatformSpecific<bool>::windows, read_switch>("windows", required),
    }},
};

// The first three rules hand over to visit functions that read a nested array or record; the
// others read plain values. Required means the key has to be there, not that it holds something:
// read_text accepts "" for proxy_url. LumoConfig::user_script has no rule here, so it is not a key
// of the document. The number in the type has to change along with the list.
constexpr RecordRules<LumoConfig, 11> lumo_config_rules{
    expecting_lumo_config,
    {{
        record_field<&LumoConfig::windows, visit_window_config_list>("windows", required),
        record_field<&LumoConfig::user_agent, visit_user_agents>("user_agent", required),
        record_field<&LumoConfig::system_tray, visit_tray_switches>("system_tray", required),
        record_field<&LumoConfig::system_tray_path, read_text>("system_tray_path", required),
        record_field<&LumoConfig::proxy_url, read_text>("proxy_url", required),
        record_field<&LumoConfig::download_dir, read_text>("download_dir", has_default),
        record_field<&LumoConfig::basic_auth, read_switch>("basic_auth", has_default),
        record_field<&LumoConfig::multi_instance, read_switch>("multi_instance", has_default),
        record_field<&LumoConfig::multi_window, read_switch>("multi_window", has_default),
        record_field<&LumoConfig::launch_at_login, read_switch>("launch_at_login", has_default),
        record_field<&LumoConfig::content_blocking, read_text_list>("content_blocking", has_default),
    }},
};

}  // namespace

std::string ConfigError::to_string() const {
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// Searches the same table that visit_lumo_config reads with, so key matching and reading cannot
// drift apart. The same holds for the window table below.
std::optional<std::size_t> match_lumo_config_key(std::string_view key) {
  return match_record_key(lumo_config_rules, key);
}

std::optional<std::size_t> match_window_config_key(std::string_view key) {
  return match_record_key(window_config_rules, key);
}

std::optional<std::size_t> match_platform_specific_key(std::string_view key) {
  // Both PlatformSpecific records share their keys.
  return match_record_key(user_agents_rules, key);
}

// Starts at the reader's current token and covers the record alone; the check for text behind it
// is in read_app_config_strict.
std::expected<LumoConfig, ConfigError> visit_lumo_config(ConfigTokenReader& reader) {
  return read_record(reader, lumo_config_rules);
}

std::expected<WindowConfig, ConfigError> visit_window_config(ConfigTokenReader& reader) {
  return read_record(reader, window_config_rules);
}

std::expected<PlatformSpecific<std::string>, ConfigError> visit_user_agents(ConfigTokenReader& reader) {
  return read_record(reader, user_agents_rules);
}

std::expected<PlatformSpecific<bool>, ConfigError> visit_tray_switches(ConfigTokenReader& reader) {
  return read_record(reader, tray_switches_rules);
}

// An empty array is a valid, empty list here. The first window that cannot be read ends the list
// with its error, and the windows read before it are dropped.
std::expected<std::vector<WindowConfig>, ConfigError> visit_window_config_list(ConfigTokenReader& reader) {
  return read_list<visit_window_config>(reader);
}

std::expected<LumoConfig, ConfigError> read_app_config_strict(std::string_view text) {
  // Splits the whole text into tokens before any field is read. A syntax error further on is just
  // the last token, so a wrong field ahead of it is reported first. The reader only views the
  // text, while the returned configuration owns its strings.
  ConfigTokenReader reader(text);
  auto config = visit_lumo_config(reader);
  if (!config) return config;
  // Only whitespace may follow. nlohmann also stops at a NUL byte as if the
  // text ended there, so the rest of the text is checked here, not trusted.
  const std::size_t rest = reader.skip_whitespace_from(reader.offset_after_taken());
  // If the closing brace is at offset 9 and a stray x at 11, the search starts at 10, skips the
  // blank and stops at 11; on a single line the error is then at column 12. With nothing but
  // whitespace left, rest equals the text's length. The second test is the one that catches a NUL
  // byte, since the token list then ends as if the text were complete.
  if (reader.peek().kind != JsonTokenKind::end_of_input || rest != text.size())
    return std::unexpected(reader.trailing_characters_at(rest));
  return config;
}

// The same strict reading under a second name: both functions accept the same documents and give
// the same errors.
std::expected<LumoConfig, ConfigError> parse_app_config(std::string_view text) { return read_app_config_strict(text); }

}  // namespace orbitdesk
