#include "shell/json_document.h"

#include <algorithm>
#include <cstddef>

#include <fmt/format.h>

namespace shell {

namespace {

using nlohmann::json;

// nlohmann's texts start with "[json.exception.parse_error.101] parse error
// at line 1, column 5: " or "[json.exception.out_of_range.406] "; the place
// is told separately and the same way for every kind, so only what went
// wrong is kept.
std::string reader_message(std::string_view what) {
  if (what.starts_with("[json.exception.")) {
    if (auto close = what.find("] "); close != std::string_view::npos) what.remove_prefix(close + 2);
  }
  if (what.starts_with("parse error")) {
    if (auto colon = what.find(": "); colon != std::string_view::npos) what.remove_prefix(colon + 2);
  }
  return std::string(what);
}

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
    message_ = reader_message(error.what());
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

// `position` counts the bytes the reader took, the end of the text counted
// as one more: the place is the last byte taken, or just past the text.
std::string placed(std::string_view text, std::size_t position, const std::string& message) {
  const std::size_t offset = std::min(position == 0 ? 0 : position - 1, text.size());
  const std::string_view before = text.substr(0, offset);
  const std::size_t line = 1 + static_cast<std::size_t>(std::ranges::count(before, '\n'));
  const std::size_t line_start = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
  return fmt::format("{} at line {} column {}", message, line, offset - line_start + 1);
}

}  // namespace

std::expected<nlohmann::json, std::string> parse_json_document(std::string_view text) {
  json document;
  DocumentBuilder builder(document);
  const bool whole = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json,
                                     /*strict=*/true, /*ignore_comments=*/false);
  if (!whole || builder.failed() || builder.is_errored()) {
    if (!builder.failed()) return std::unexpected(placed(text, text.size() + 1, "unreadable JSON"));
    return std::unexpected(placed(text, builder.position(), builder.message()));
  }
  return document;
}

}  // namespace shell
