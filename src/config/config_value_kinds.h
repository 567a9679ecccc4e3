#pragma once
// The kinds of value a configuration field holds, each read from the next
// value of the document.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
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

// The value one call of `read_item` gives.
template <auto read_item>
using read_value_t = typename std::invoke_result_t<decltype(read_item), ConfigTokenReader&>::value_type;

// A JSON array, the empty one included, each element read by `read_item`;
// the first element that cannot be read is the error.
template <auto read_item>
std::expected<std::vector<read_value_t<read_item>>, ConfigError> read_list(ConfigTokenReader& reader) {
  const JsonToken& open = reader.take();
  if (open.kind != JsonTokenKind::begin_array) return std::unexpected(reader.unexpected(open, expecting_sequence));
  std::vector<read_value_t<read_item>> items;
  while (reader.peek().kind != JsonTokenKind::end_array) {
    auto item = read_item(reader);
    if (!item) return std::unexpected(std::move(item.error()));
    items.push_back(std::move(*item));
  }
  reader.take();
  return items;
}

}  // namespace orbitdesk
