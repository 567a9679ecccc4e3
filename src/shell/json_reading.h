#pragma once
// What every reader of a JSON text shares on top of nlohmann's event parser:
// how many bytes the parser has taken, which is how a reader learns where a
// value ends (the library stops at a NUL byte as if the text ended there and
// never says where its value ended), and the parser's message without the
// place it writes into it.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace shell {

// How far the parser has read the text. Shared by every copy of the
// iterator, since the library keeps copies of its own.
struct JsonReadProgress {
  const char* start = nullptr;
  std::size_t taken = 0;  // bytes handed to the parser so far
  bool ran_out = false;   // it has asked past the last byte

  // The offset just past a value the parser has finished: it reads one byte
  // past a number to see where the number ends, unless the text ends there;
  // every other value ends on its last byte.
  std::size_t value_end(bool number) const { return number && !ran_out && taken > 0 ? taken - 1 : taken; }
};

// An input iterator over the text that counts the bytes the parser takes.
class JsonCountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  JsonCountingIterator() = default;
  JsonCountingIterator(const char* at, JsonReadProgress* progress) : at_(at), progress_(progress) {}

  reference operator*() const { return *at_; }
  JsonCountingIterator& operator++() {
    ++at_;
    progress_->taken = static_cast<std::size_t>(at_ - progress_->start);
    return *this;
  }
  JsonCountingIterator operator++(int) {
    JsonCountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const JsonCountingIterator& other) const {
    const bool equal = at_ == other.at_;
    if (equal && progress_ != nullptr) progress_->ran_out = true;
    return equal;
  }

 private:
  const char* at_ = nullptr;
  JsonReadProgress* progress_ = nullptr;
};

// nlohmann's texts start with "[json.exception.parse_error.101] parse error
// at line 1, column 5: " or "[json.exception.out_of_range.406] "; readers
// tell the place their own way, so only what went wrong is kept.
inline std::string json_reader_message(std::string_view what) {
  if (what.starts_with("[json.exception.")) {
    if (auto close = what.find("] "); close != std::string_view::npos) what.remove_prefix(close + 2);
  }
  if (what.starts_with("parse error")) {
    if (auto colon = what.find(": "); colon != std::string_view::npos) what.remove_prefix(colon + 2);
  }
  return std::string(what);
}

// " at line L column C" of the byte at `offset` (1-based; the column counts
// bytes); an offset past the text is just past its end.
inline std::string json_text_place(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  const std::string_view before = text.substr(0, offset);
  const std::size_t line = 1 + static_cast<std::size_t>(std::ranges::count(before, '\n'));
  const std::size_t newline = before.rfind('\n');
  const std::size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
  return fmt::format(" at line {} column {}", line, offset - line_start + 1);
}

}  // namespace shell
