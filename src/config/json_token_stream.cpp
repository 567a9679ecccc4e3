/*
 * Runs nlohmann's event parser over the text and records each event as a token with its end
 * offset. The counting iterators and the collector share one progress object, which is how a token
 * learns where it ended. After the parse the list is closed with an end-of-input or syntax-error
 * token, so a reader can step through it without a separate check for its end.
 */
#include "config/json_token_stream.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "shell/json_reading.h"

namespace orbitdesk {

namespace {

// Event handler for nlohmann's sax_parse, which fixes the names and signatures of the public event
// methods. Returning true lets the parse go on and false stops it. The text and the progress
// object are only referred to, so both must outlive the collector.
class TokenCollector {
 public:
  using json = nlohmann::json;

  TokenCollector(std::string_view text, const shell::JsonReadProgress& progress)
      : text_(text), text_size_(text.size()), progress_(progress) {}

  std::vector<JsonToken> take_tokens() { return std::move(tokens_); }

  bool null() {
    push(JsonTokenKind::null);
    return true;
  }
  bool boolean(bool value) {
    // The reference from push() points into tokens_ and holds only until the next push, so it is
    // used at once.
    push(JsonTokenKind::boolean).boolean = value;
    return true;
  }
  bool number_integer(json::number_integer_t value) {
    push(JsonTokenKind::negative_integer, true).integer = value;
    return true;
  }
  bool number_unsigned(json::number_unsigned_t value) {
    push(JsonTokenKind::unsigned_integer, true).unsigned_integer = value;
    return true;
  }
  // The digits are kept as written because the double alone cannot tell 18446744073709551616, an
  // integer too large for 64 bits, from a number written with an exponent.
  bool number_float(json::number_float_t value, const json::string_t& written) {
    JsonToken& token = push(JsonTokenKind::floating, true);
    token.floating = value;
    token.text = written;
    return true;
  }
  bool string(json::string_t& value) {
    push(JsonTokenKind::string).text = std::move(value);
    return true;
  }
  bool binary(json::binary_t&) { return false; }  // not produced by JSON text
  bool start_object(std::size_t) {
    push(JsonTokenKind::begin_object);
    return true;
  }
  bool key(json::string_t& value) {
    push(JsonTokenKind::key).text = std::move(value);
    return true;
  }
  bool end_object() {
    push(JsonTokenKind::end_object);
    return true;
  }
  bool start_array(std::size_t) {
    push(JsonTokenKind::begin_array);
    return true;
  }
  bool end_array() {
    push(JsonTokenKind::end_array);
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) {
    // `position` counts the characters the lexer read, the end of input
    // included as one more: beyond the text means it ran out.
    JsonToken token;
    token.kind = JsonTokenKind::syntax_error;
    // For "[1," the lexer has read 4 characters of a 3-byte text, so the end is premature and last
    // is 3. For "[x" it stops at position 2, which makes last 1, the offset of the x.
    token.premature_end = position > text_size_;
    token.last = token.premature_end ? text_size_ : (position == 0 ? 0 : position - 1);
    // nlohmann takes a NUL byte for the end of the text; say what it really is.
    const bool nul_byte = !token.premature_end && token.last < text_.size() && text_[token.last] == '\0';
    token.text = nul_byte ? "syntax error - unexpected NUL byte" : shell::json_reader_message(error.what());
    tokens_.push_back(std::move(token));
    return false;
  }

  // Called only after a complete parse. Its offset is the text's length, one past the last byte.
  void finish() {
    JsonToken token;
    token.kind = JsonTokenKind::end_of_input;
    token.last = text_size_;
    tokens_.push_back(std::move(token));
  }

 private:
  JsonToken& push(JsonTokenKind kind, bool number = false) {
    JsonToken token;
    token.kind = kind;
    const std::size_t end = progress_.value_end(number);
    // value_end() gives the offset just past the token, so one less is its last character: a
    // leading true ends at 4 and gets 3. The zero test keeps the unsigned subtraction from
    // wrapping.
    token.last = end == 0 ? 0 : end - 1;
    tokens_.push_back(std::move(token));
    return tokens_.back();
  }

  std::string_view text_;
  std::size_t text_size_;
  const shell::JsonReadProgress& progress_;
  std::vector<JsonToken> tokens_;
};

}  // namespace

bool is_oversized_integer(const JsonToken& token) {
  // True for 18446744073709551616; false for 100.0 and 1e2, whose text contains one of the
  // characters searched for.
  return token.kind == JsonTokenKind::floating && !token.text.empty() &&
         token.text.find_first_of(".eE") == std::string::npos;
}

std::vector<JsonToken> tokenize_json(std::string_view text) {
  // nlohmann skips a leading byte order mark; strict JSON has none.
  if (text.starts_with("\xEF\xBB\xBF")) {
    JsonToken token;
    token.kind = JsonTokenKind::syntax_error;
    token.text = "expected a value, found a byte order mark";
    return {std::move(token)};
  }
  shell::JsonReadProgress progress;
  progress.start = text.data();
  TokenCollector collector(text, progress);
  const bool whole = nlohmann::json::sax_parse(shell::JsonCountingIterator(text.data(), &progress),
                                               shell::JsonCountingIterator(text.data() + text.size(), &progress), &collector,
                                               nlohmann::json::input_format_t::json,
                                               /*strict=*/true, /*ignore_comments=*/false);
  if (whole) collector.finish();
  std::vector<JsonToken> tokens = collector.take_tokens();
  // ConfigTokenReader indexes the list without checking for an empty one and stops at its last
  // token, so the list needs at least one token and a closing kind at its end.
  if (tokens.empty() ||
      (tokens.back().kind != JsonTokenKind::end_of_input && tokens.back().kind != JsonTokenKind::syntax_error)) {
    // The parser stopped without saying why; never leave the list open.
    JsonToken token;
    token.kind = JsonTokenKind::syntax_error;
    token.last = progress.taken == 0 ? 0 : progress.taken - 1;
    token.text = "unreadable JSON";
    tokens.push_back(std::move(token));
  }
  return tokens;
}

}  // namespace orbitdesk
