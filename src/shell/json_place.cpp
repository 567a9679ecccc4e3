#include "shell/json_place.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace shell {

namespace {

using nlohmann::json;

// Hands the reader the text byte by byte and remembers how far it got.
struct CountingIterator {
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* at = nullptr;
  const char* start = nullptr;
  std::size_t* taken = nullptr;

  reference operator*() const { return *at; }
  CountingIterator& operator++() {
    ++at;
    *taken = std::max(*taken, static_cast<std::size_t>(at - start));
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& other) const { return at == other.at; }
};

// Follows the reader's events, keeping the pointer of the value at hand, and
// stops at the value asked for.
class PlaceFinder {
 public:
  PlaceFinder(std::string_view target, const std::size_t& taken) : target_(target), taken_(taken) {}

  bool null() { return value(); }
  bool boolean(bool) { return value(); }
  bool number_integer(json::number_integer_t) { return value(); }
  bool number_unsigned(json::number_unsigned_t) { return value(); }
  bool number_float(json::number_float_t, const std::string&) { return value(); }
  bool string(std::string&) { return value(); }
  bool binary(json::binary_t&) { return value(); }
  bool start_object(std::size_t) { return open(false); }
  bool start_array(std::size_t) { return open(true); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(std::string& name) {
    key_ = json_pointer_token(name);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const json::exception&) { return false; }

  std::optional<std::size_t> found() const { return found_; }

 private:
  struct Container {
    std::string pointer;
    bool list = false;
    std::size_t next_index = 0;
  };

  std::string next_pointer() {
    if (containers_.empty()) return {};
    Container& container = containers_.back();
    if (container.list) return fmt::format("{}/{}", container.pointer, container.next_index++);
    return fmt::format("{}/{}", container.pointer, key_);
  }
  bool value() {
    if (next_pointer() != target_) return true;
    found_ = taken_;
    return false;
  }
  bool open(bool list) {
    std::string pointer = next_pointer();
    if (pointer == target_) {
      found_ = taken_;
      return false;
    }
    containers_.push_back({std::move(pointer), list, 0});
    return true;
  }
  bool close() {
    containers_.pop_back();
    return true;
  }

  std::string_view target_;
  const std::size_t& taken_;
  std::vector<Container> containers_;
  std::string key_;
  std::optional<std::size_t> found_;
};

}  // namespace

std::string json_pointer_token(std::string_view key) {
  std::string token;
  for (char c : key) {
    if (c == '~')
      token += "~0";
    else if (c == '/')
      token += "~1";
    else
      token += c;
  }
  return token;
}

std::string json_value_place(std::string_view text, std::string_view pointer) {
  std::size_t taken = 0;
  PlaceFinder finder(pointer, taken);
  const CountingIterator first{text.data(), text.data(), &taken};
  const CountingIterator last{text.data() + text.size(), text.data(), &taken};
  json::sax_parse(first, last, &finder, json::input_format_t::json, /*strict=*/false);
  if (!finder.found() || *finder.found() == 0) return {};
  const std::size_t offset = std::min(*finder.found() - 1, text.size());
  const std::string_view before = text.substr(0, offset);
  const std::size_t line = 1 + static_cast<std::size_t>(std::ranges::count(before, '\n'));
  const std::size_t newline = before.rfind('\n');
  const std::size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
  return fmt::format(" at line {} column {}", line, offset - line_start + 1);
}

}  // namespace shell
