#include "app/invoke/badge.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

// The badge rules that read the page's numbers and labels, kept apart from
// the launcher so that they build without the application.
namespace orbitdesk {

namespace {

// The characters with the Unicode White_Space property.
constexpr std::array<char32_t, 25> white_space = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
    0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

bool is_white_space(char32_t c) { return std::find(white_space.begin(), white_space.end(), c) != white_space.end(); }

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The code point of `sequence`, the bytes of one whole character of valid
// UTF-8 (page texts arrive through the JSON reader, which checks them).
char32_t decode(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return lead;
  char32_t c = lead & (0x7F >> sequence.size());
  for (std::size_t i = 1; i < sequence.size(); ++i) c = (c << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
  return c;
}

std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  return 4;
}

}  // namespace

std::int64_t next_badge_count(std::int64_t count) {
  const std::int64_t next = count == std::numeric_limits<std::int64_t>::max() ? count : count + 1;
  return std::clamp(next, min_badge_count, max_badge_count);
}

std::optional<std::int64_t> parse_badge_number(std::string_view label) {
  std::string_view digits = label;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  // from_chars takes a '-' but no '+'.
  std::string_view number = label.front() == '+' ? digits : label;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

std::string_view trim_badge_label(std::string_view label) {
  // Leading characters.
  while (!label.empty()) {
    const std::size_t length = std::min(sequence_length(static_cast<unsigned char>(label.front())), label.size());
    if (!is_white_space(decode(label.substr(0, length)))) break;
    label.remove_prefix(length);
  }
  // Trailing characters: step back over continuation bytes to the lead byte.
  while (!label.empty()) {
    std::size_t start = label.size() - 1;
    while (start > 0 && is_continuation(static_cast<unsigned char>(label[start]))) --start;
    if (!is_white_space(decode(label.substr(start)))) break;
    label.remove_suffix(label.size() - start);
  }
  return label;
}

std::size_t badge_label_length(std::string_view label) {
  return static_cast<std::size_t>(
      std::count_if(label.begin(), label.end(), [](char c) { return !is_continuation(static_cast<unsigned char>(c)); }));
}

}  // namespace orbitdesk
