/*
 * Finds where a value stands in a JSON text by parsing the text again and watching the events.
 * PlaceFinder rebuilds each value's JSON pointer from a stack of open containers and stops the
 * parse at the one asked for. The counting iterators record in a shared JsonReadProgress how far
 * the reader has come, and that count becomes the line and column.
 */
#include "shell/json_place.h"

#include <cstddef>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "shell/json_reading.h"

namespace shell {

namespace {

using nlohmann::json;

// Follows the reader's events, keeping the pointer of the value at hand, and
// stops at the value asked for.
class PlaceFinder {
 public:
  // Both arguments are only referred to and must outlive the finder; the count changes while the
  // parse runs.
  PlaceFinder(std::string_view target, const JsonReadProgress& progress) : target_(target), progress_(progress) {}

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
    // Stored escaped, so that it compares equal to the token in the target pointer.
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

  // Call this exactly once per value, since it advances the list index. For "/permissions/2" the
  // root gives "", the list "/permissions", and its entries "/permissions/0", "/permissions/1" and
  // then the match.
  std::string next_pointer() {
    if (containers_.empty()) return {};
    Container& container = containers_.back();
    if (container.list) return fmt::format("{}/{}", container.pointer, container.next_index++);
    return fmt::format("{}/{}", container.pointer, key_);
  }
  bool value() {
    if (next_pointer() != target_) return true;
    found_ = progress_.taken;
    // Returning false makes the library end the parse, so the count stays at this value.
    return false;
  }
  bool open(bool list) {
    std::string pointer = next_pointer();
    if (pointer == target_) {
      found_ = progress_.taken;
      return false;
    }
    containers_.push_back({std::move(pointer), list, 0});
    return true;
  }
  bool close() {
    // The parent is on top again with its own next index; in an object a new key event replaces
    // key_ before the next value.
    containers_.pop_back();
    return true;
  }

  std::string_view target_;
  const JsonReadProgress& progress_;
  std::vector<Container> containers_;
  std::string key_;
  std::optional<std::size_t> found_;
};

}  // namespace

std::string json_pointer_token(std::string_view key) {
  std::string token;
  // "a/b~c" becomes "a~1b~0c"; going byte by byte keeps an inserted "~" from being escaped again.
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
  JsonReadProgress progress;
  progress.start = text.data();
  PlaceFinder finder(pointer, progress);
  json::sax_parse(JsonCountingIterator(text.data(), &progress),
                  JsonCountingIterator(text.data() + text.size(), &progress), &finder, json::input_format_t::json, /*strict=*/false);
  // The count is one past the last byte taken, hence the subtraction, which would wrap around at
  // zero.
  if (!finder.found() || *finder.found() == 0) return {};
  return json_text_place(text, *finder.found() - 1);
}

}  // namespace shell
