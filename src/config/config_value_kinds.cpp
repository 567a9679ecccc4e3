/*
 * Reads one configuration value per call: each reader takes the next token, checks its kind and
 * returns either the value or an error that carries the token's position. The token is consumed
 * even when it does not fit, so a caller cannot try a second reader on the same value. Nothing is
 * converted between kinds: the string "5" is not a number, nor is 1 a boolean.
 */
#include "config/config_value_kinds.h"

#include <limits>

namespace orbitdesk {

namespace {
constexpr std::string_view expecting_text = "a string";
constexpr std::string_view expecting_switch = "a boolean";
constexpr std::string_view expecting_number = "a number";
constexpr std::string_view expecting_whole_number = "a 32-bit unsigned integer";

// Used when the token is an integer but does not fit, hence "invalid value" where unexpected()
// would say "invalid type". For -1 the message reads: invalid value: integer `-1`, expected a
// 32-bit unsigned integer.
ConfigError out_of_range(const ConfigTokenReader& reader, const JsonToken& token) {
  return reader.error_at_token(
      token, "invalid value: " + describe_found(token) + ", expected " + std::string(expecting_whole_number));
}
}  // namespace

std::expected<std::string, ConfigError> read_text(ConfigTokenReader& reader) {
  const JsonToken& token = reader.take();
  if (token.kind != JsonTokenKind::string) return std::unexpected(reader.unexpected(token, expecting_text));
  return token.text;
}

std::expected<bool, ConfigError> read_switch(ConfigTokenReader& reader) {
  const JsonToken& token = reader.take();
  if (token.kind != JsonTokenKind::boolean) return std::unexpected(reader.unexpected(token, expecting_switch));
  return token.boolean;
}

std::expected<double, ConfigError> read_number(ConfigTokenReader& reader) {
  const JsonToken& token = reader.take();
  switch (token.kind) {
    case JsonTokenKind::unsigned_integer:
      // A double holds integers exactly up to 2^53; larger ones are rounded to a nearby value.
      return static_cast<double>(token.unsigned_integer);
    case JsonTokenKind::negative_integer:
      // "-0" keeps its sign, as a float of it would.
      return token.integer == 0 ? -0.0 : static_cast<double>(token.integer);
    case JsonTokenKind::floating:
      return token.floating;
    default:
      return std::unexpected(reader.unexpected(token, expecting_number));
  }
}

std::expected<std::uint32_t, ConfigError> read_whole_number(ConfigTokenReader& reader) {
  const JsonToken& token = reader.take();
  switch (token.kind) {
    case JsonTokenKind::unsigned_integer:
      // The check has to come before the cast, which would wrap: 4294967295 passes, while
      // 4294967296 would turn into 0.
      if (token.unsigned_integer > std::numeric_limits<std::uint32_t>::max())
        return std::unexpected(out_of_range(reader, token));
      return static_cast<std::uint32_t>(token.unsigned_integer);
    case JsonTokenKind::negative_integer:
      // "-0" is zero, not a negative number.
      if (token.integer < 0) return std::unexpected(out_of_range(reader, token));
      return 0u;
    case JsonTokenKind::floating:
      // An integer beyond 64 bits is out of range; 100.0 or 1e2 is not an
      // integer at all.
      if (is_oversized_integer(token)) return std::unexpected(out_of_range(reader, token));
      return std::unexpected(reader.unexpected(token, expecting_whole_number));
    default:
      return std::unexpected(reader.unexpected(token, expecting_whole_number));
  }
}

std::expected<std::optional<std::string>, ConfigError> read_optional_text(ConfigTokenReader& reader) {
  const JsonToken& token = reader.take();
  // The empty optional is a successful result, distinct from the error and from an empty string.
  if (token.kind == JsonTokenKind::null) return std::optional<std::string>{};
  if (token.kind != JsonTokenKind::string) return std::unexpected(reader.unexpected(token, expecting_text));
  return std::optional<std::string>{token.text};
}

std::expected<std::vector<std::string>, ConfigError> read_text_list(ConfigTokenReader& reader) {
  return read_list<read_text>(reader);
}

}  // namespace orbitdesk
