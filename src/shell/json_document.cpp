#include "shell/json_document.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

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

// How far the library has read the text. Shared by every copy of the
// iterator, since the library keeps copies of its own.
struct ReadProgress {
  const char* start = nullptr;
  std::size_t taken = 0;     // bytes handed to the library so far
  bool ran_out = false;      // it has asked past the last byte
};

// An input iterator over the text that counts the bytes the library takes:
// the library stops at a NUL byte as if the text ended there, and never says
// where its value ended, so the count is how the rest of the text is found.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  CountingIterator(const char* at, ReadProgress* progress) : at_(at), progress_(progress) {}

  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    ++at_;
    progress_->taken = static_cast<std::size_t>(at_ - progress_->start);
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& other) const {
    const bool equal = at_ == other.at_;
    if (equal && progress_ != nullptr) progress_->ran_out = true;
    return equal;
  }

 private:
  const char* at_ = nullptr;
  ReadProgress* progress_ = nullptr;
};

bool is_json_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// "<message> at line L column C" of the byte at `offset` (1-based; the
// column counts bytes); an offset past the text is just past its end.
std::string placed_at(std::string_view text, std::size_t offset, const std::string& message) {
  offset = std::min(offset, text.size());
  const std::string_view before = text.substr(0, offset);
  const std::size_t line = 1 + static_cast<std::size_t>(std::ranges::count(before, '\n'));
  const std::size_t line_start = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
  return fmt::format("{} at line {} column {}", message, line, offset - line_start + 1);
}

}  // namespace

std::expected<nlohmann::json, std::string> parse_json_document(std::string_view text) {
  json document;
  DocumentBuilder builder(document);
  ReadProgress progress;
  progress.start = text.data();
  // Not strict: the library reads the one value and stops; what follows it
  // is checked here, NUL bytes included.
  const bool whole = json::sax_parse(CountingIterator(text.data(), &progress),
                                     CountingIterator(text.data() + text.size(), &progress), &builder,
                                     json::input_format_t::json, /*strict=*/false, /*ignore_comments=*/false);
  if (!whole || builder.failed() || builder.is_errored()) {
    // The library's place counts the bytes it took, the end of the text as
    // one more: the place is the last byte taken, or just past the text.
    if (!builder.failed()) return std::unexpected(placed_at(text, text.size(), "unreadable JSON"));
    const std::size_t position = builder.position();
    return std::unexpected(placed_at(text, position == 0 ? 0 : position - 1, builder.message()));
  }
  // The library reads one byte past a number to see where it ends, unless
  // the text ends there; every other value ends on its last byte.
  std::size_t end = progress.taken;
  if (document.is_number() && !progress.ran_out && end > 0) --end;
  while (end < text.size() && is_json_whitespace(text[end])) ++end;
  if (end < text.size()) return std::unexpected(placed_at(text, end, "trailing characters"));
  return document;
}

}  // namespace shell
