#pragma once
// The record readers behind parse_app_config, open for tests.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_token_reader.h"
#include "config/lumo_config.h"

namespace orbitdesk {

// Type-error expectations of the three records.
inline constexpr std::string_view expecting_lumo_config = "struct LumoConfig";
inline constexpr std::string_view expecting_window_config = "struct WindowConfig";
inline constexpr std::string_view expecting_platform_specific = "struct PlatformSpecific";

// Key text → position of the field in declared order; nothing for a key of no field.
std::optional<std::size_t> match_lumo_config_key(std::string_view key);
std::optional<std::size_t> match_window_config_key(std::string_view key);
std::optional<std::size_t> match_platform_specific_key(std::string_view key);

// Each reads one value of the document, the reader positioned before it.
std::expected<LumoConfig, ConfigError> visit_lumo_config(ConfigTokenReader& reader);
std::expected<WindowConfig, ConfigError> visit_window_config(ConfigTokenReader& reader);
std::expected<PlatformSpecific<std::string>, ConfigError> visit_user_agents(ConfigTokenReader& reader);
std::expected<PlatformSpecific<bool>, ConfigError> visit_tray_switches(ConfigTokenReader& reader);
// The `windows` list: a JSON array of WindowConfig, empty included.
std::expected<std::vector<WindowConfig>, ConfigError> visit_window_config_list(ConfigTokenReader& reader);

// One LumoConfig value, then nothing but whitespace.
std::expected<LumoConfig, ConfigError> read_app_config_strict(std::string_view text);

}  // namespace orbitdesk
