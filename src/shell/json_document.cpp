#include "shell/json_document.h"

#include <algorithm>
#include <cstddef>

#include <fmt/format.h>

#include "shell/json_reading.h"

namespace shell {

namespace {

using nlohmann::json;

// The library's own document builder, except that a failure is kept with
// its place instead of thrown. Its number overflow (1e400) is not a
// parse_error, so catching parse errors around json::parse lets it escape.
class DocumentBuilder : public nlohmann::detail::json_sax_dom_parser<json> {
 public:
  explicit DocumentBuilder(json& root) : json_sax_dom_parser(root, /*allow_exceptions=*/false) {}

  template <class Exception>
  bool parse_error(std::size_t position, const std::string& last_token, const Exception& error) {
    failed_ = true;
    position_ = position;
    message_ = json_reader_message(error.what());
    return json_sax_dom_parser::parse_error(position, last_token, error);
  }

  bool failed() const { return failed_; }
  std::size_t position() const { return position_; }
  const std::string& message() const { return message_; }

 private:
  bool failed_ = false;
  std::size_t position_ = 0;
  std::string message_;
};

bool is_json_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string placed_at(std::string_view text, std::size_t offset, const std::string& message) {
  return message + json_text_place(text, offset);
}

}  // namespace

std::expected<nlohmann::json, std::string> parse_json_document(std::string_view text) {
  json document;
  DocumentBuilder builder(document);
  JsonReadProgress progress;
  progress.start = text.data();
  // Not strict: the library reads the one value and stops; what follows it
  // is checked here, NUL bytes included.
  const bool whole = json::sax_parse(JsonCountingIterator(text.data(), &progress),
                                     JsonCountingIterator(text.data() + text.size(), &progress), &builder,
                                     json::input_format_t::json, /*strict=*/false, /*ignore_comments=*/false);
  if (!whole || builder.failed() || builder.is_errored()) {
    // The library's place counts the bytes it took, the end of the text as
    // one more: the place is the last byte taken, or just past the text.
    if (!builder.failed()) return std::unexpected(placed_at(text, text.size(), "unreadable JSON"));
    const std::size_t position = builder.position();
    return std::unexpected(placed_at(text, position == 0 ? 0 : position - 1, builder.message()));
  }
  std::size_t end = progress.value_end(document.is_number());
  while (end < text.size() && is_json_whitespace(text[end])) ++end;
  if (end < text.size()) return std::unexpected(placed_at(text, end, "trailing characters"));
  return document;
}

}  // namespace shell
