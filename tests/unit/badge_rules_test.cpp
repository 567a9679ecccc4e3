/*
 * Runs the badge functions over tables of inputs and expected results; the tests share only the
 * two int64 limits, and a failing row prints its input.
 */
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/invoke/badge.h"

namespace {

constexpr auto int64_max = std::numeric_limits<std::int64_t>::max();
constexpr auto int64_min = std::numeric_limits<std::int64_t>::min();

TEST(BadgeRules, IncrementSaturatesAndClamps) {
  // A negative count is taken as zero before the one is added, so -3 gives 1. int64_max must give
  // 99999, so a plain count + 1 ahead of the clamp would overflow.
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {0, 1}, {1, 2}, {5, 6}, {99998, 99999}, {99999, 99999}, {-3, 1}, {int64_min, 1}, {int64_max, 99999},
  };
  for (const auto& [count, next] : cases) EXPECT_EQ(orbitdesk::next_badge_count(count), next) << count;
}

TEST(BadgeRules, OnlyPlainSignedDecimalsAreNumbers) {
  // The int64 range is asymmetric: negating digits already read as a positive int64 would lose the
  // lowest value. One past the top is refused, not wrapped or clamped.
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"42", 42},
      {"+7", 7},
      {"-2", -2},
      {"0", 0},
      {"007", 7},
      {"123456", 123456},
      {"9223372036854775807", int64_max},
      {"-9223372036854775808", int64_min},
      {"9223372036854775808", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-5", std::nullopt},
      {"--5", std::nullopt},
      {"4 2", std::nullopt},
      {" 42", std::nullopt},
      {"4.2", std::nullopt},
      {"0x10", std::nullopt},
      {"\xE2\x80\xA2", std::nullopt},  // the page's dot label
  };
  for (const auto& [label, number] : cases) EXPECT_EQ(orbitdesk::parse_badge_number(label), number) << label;
}

TEST(BadgeRules, LabelsAreTrimmedOfUnicodeSpaceAndCountedInCharacters) {
  // The literals are split because a hex escape takes every hex digit after it: "\x80" "42"
  // unsplit would be one escape.
  const std::pair<std::string, std::string> trims[] = {
      {"  42\t\n", "42"},
      {"\xE3\x80\x80" "42\xC2\xA0", "42"},  // ideographic space, no-break space
      {"\xC2\x85x\xE2\x80\xA8", "x"},         // next line, line separator
      {"4 2", "4 2"},
      {" \t ", ""},
      {"\xE2\x80\x8B" "1", "\xE2\x80\x8B" "1"},  // a zero-width space is no white space
  };
  for (const auto& [label, trimmed] : trims) EXPECT_EQ(orbitdesk::trim_badge_label(label), trimmed) << label;

  std::string chinese;
  for (int i = 0; i < 16; ++i) chinese += "\xE4\xB8\xAD";
  EXPECT_EQ(orbitdesk::badge_label_length(chinese), 16u);
  EXPECT_EQ(orbitdesk::badge_label_length(std::string(17, 'a')), 17u);
  // Five bytes, or three UTF-16 units, but two characters.
  EXPECT_EQ(orbitdesk::badge_label_length("\xF0\x9F\x98\x80!"), 2u);
}

}  // namespace
