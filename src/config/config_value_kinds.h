#pragma once
// The kinds of value a configuration field holds, each read from the next
// value of the document.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_token_reader.h"
#include "config/lumo_config.h"

namespace orbitdesk {

// Type-error expectation of the lists.
inline constexpr std::string_view expecting_sequence = "a sequence";

// text: a JSON string, the empty one included.
std::expected<std::string, ConfigError> read_text(ConfigTokenReader& reader);
// switch: true or false.
std::expected<bool, ConfigError> read_switch(ConfigTokenReader& reader);
// number: any JSON number, as a 64-bit float, no range check.
std::expected<double, ConfigError> read_number(ConfigTokenReader& reader);
// whole number: a JSON integer from 0 to 4294967295.
std::expected<std::uint32_t, ConfigError> read_whole_number(ConfigTokenReader& reader);
// optional text: null is nothing, a string is that text.
std::expected<std::optional<std::string>, ConfigError> read_optional_text(ConfigTokenReader& reader);
// list of text: a JSON array of strings.
std::expected<std::vector<std::string>, ConfigError> read_text_list(ConfigTokenReader& reader);

}  // namespace orbitdesk
