#pragma once
// A pull reader over the token list of one configuration document, and the
// reading errors it builds with their line and column.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "config/json_token_stream.h"
#include "config/lumo_config.h"

namespace orbitdesk {

class ConfigTokenReader {
 public:
  explicit ConfigTokenReader(std::string_view text);

  // The next token, not taken.
  const JsonToken& peek() const { return tokens_[next_]; }
  // Takes the next token. The final end-of-input or syntax-error token is
  // never passed: taking it again gives it again.
  const JsonToken& take();
  // Byte offset just after the last token taken (0 before the first).
  std::size_t offset_after_taken() const { return after_taken_; }

  // Offset of the first byte at or after `offset` that is not JSON whitespace.
  std::size_t skip_whitespace_from(std::size_t offset) const;

  ConfigError error_at(std::size_t offset, std::string message) const;
  ConfigError error_at_token(const JsonToken& token, std::string message) const;
  // The error of a token that cannot start what was wanted: a syntax error
  // or the end of the text are reported as such; any other token is a type
  // error against `expected`.
  ConfigError unexpected(const JsonToken& token, std::string_view expected) const;
  ConfigError trailing_characters_at(std::size_t offset) const;

  // Takes one whole value of any kind and drops it.
  std::expected<void, ConfigError> skip_value();

 private:
  std::string_view text_;
  std::vector<JsonToken> tokens_;
  std::size_t next_ = 0;
  std::size_t after_taken_ = 0;
};

// What a token is, as type errors name it: "null", "boolean `true`",
// "string \"x\"", "integer `5`", "floating point `1.5`", "map", "sequence".
std::string describe_found(const JsonToken& token);

}  // namespace orbitdesk
