/*
 * Moves a cursor over a token list that is built once, in the constructor, and turns byte offsets
 * into errors with a line and column. The value readers take tokens one by one and pass an
 * unsuitable one to unexpected(), which words the error. Syntax errors are tokens too, so they
 * surface only when the cursor reaches them.
 */
#include "config/config_token_reader.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

namespace orbitdesk {

namespace {

bool is_json_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

// Only a view of the text is kept for working out error positions, so the caller's text must
// outlive the reader.
ConfigTokenReader::ConfigTokenReader(std::string_view text) : text_(text), tokens_(tokenize_json(text)) {}

const JsonToken& ConfigTokenReader::take() {
  const JsonToken& token = tokens_[next_];
  // The closing token moves neither the cursor nor after_taken_, so offset_after_taken() still
  // points just behind the last real token.
  if (next_ + 1 < tokens_.size()) {
    ++next_;
    after_taken_ = token.last + 1;
  }
  return token;
}

std::size_t ConfigTokenReader::skip_whitespace_from(std::size_t offset) const {
  while (offset < text_.size() && is_json_whitespace(text_[offset])) ++offset;
  return offset;
}

ConfigError ConfigTokenReader::error_at(std::size_t offset, std::string message) const {
  offset = std::min(offset, text_.size());
  const std::string_view before = text_.substr(0, offset);
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t line_start = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
  return ConfigError{std::move(message), line, offset - line_start + 1};
}

ConfigError ConfigTokenReader::error_at_token(const JsonToken& token, std::string message) const {
  return error_at(token.last, std::move(message));
}

ConfigError ConfigTokenReader::unexpected(const JsonToken& token, std::string_view expected) const {
  switch (token.kind) {
    case JsonTokenKind::syntax_error:
      return error_at_token(token, token.premature_end ? "end of input while parsing a value" : token.text);
    case JsonTokenKind::end_of_input:
      return error_at_token(token, "end of input while parsing a value");
    default:
      return error_at_token(token, "invalid type: " + describe_found(token) + ", expected " + std::string(expected));
  }
}

ConfigError ConfigTokenReader::trailing_characters_at(std::size_t offset) const {
  return error_at(offset, "trailing characters");
}

std::expected<void, ConfigError> ConfigTokenReader::skip_value() {
  // Counts open containers, so a scalar ends the loop after one token. For [1,{"a":2}] the depth
  // runs 1, 1, 2, 2, 2, 1, 0.
  std::size_t depth = 0;
  do {
    const JsonToken& token = take();
    switch (token.kind) {
      case JsonTokenKind::begin_object:
      case JsonTokenKind::begin_array:
        ++depth;
        break;
      case JsonTokenKind::end_object:
      case JsonTokenKind::end_array:
        // A closing token at depth 0 belongs to the enclosing container: there was no value to
        // skip.
        if (depth == 0) return std::unexpected(unexpected(token, "a value"));
        --depth;
        break;
      case JsonTokenKind::syntax_error:
      case JsonTokenKind::end_of_input:
        return std::unexpected(unexpected(token, "a value"));
      default:
        break;  // keys and scalars
    }
  } while (depth > 0);
  return {};
}

std::string describe_found(const JsonToken& token) {
  switch (token.kind) {
    case JsonTokenKind::begin_object:
      return "map";
    case JsonTokenKind::begin_array:
      return "sequence";
    case JsonTokenKind::string:
    case JsonTokenKind::key:
      // dump() adds the quotes and escapes; the replace handler keeps it from throwing on text
      // that is not valid UTF-8.
      return "string " + nlohmann::json(token.text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case JsonTokenKind::boolean:
      return token.boolean ? "boolean `true`" : "boolean `false`";
    case JsonTokenKind::null:
      return "null";
    case JsonTokenKind::negative_integer:
      return "integer `" + (token.integer == 0 ? std::string("-0") : std::to_string(token.integer)) + "`";
    case JsonTokenKind::unsigned_integer:
      return "integer `" + std::to_string(token.unsigned_integer) + "`";
    case JsonTokenKind::floating:
      return (is_oversized_integer(token) ? "integer `" : "floating point `") + token.text + "`";
    case JsonTokenKind::end_object:
      return "end of object";
    case JsonTokenKind::end_array:
      return "end of array";
    case JsonTokenKind::end_of_input:
    case JsonTokenKind::syntax_error:
      return "end of input";
  }
  return "unknown token";
}

}  // namespace orbitdesk
