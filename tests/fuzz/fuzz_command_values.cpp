// The values page commands read from their arguments: the badge's number and
// label, the notification id and the navigation action. Each accepts only
// what it promises, and what it gives back is what the text said.
#include <glib.h>

#include <string>

#include "app/invoke/badge.h"
#include "app/invoke/navigate_action.h"
#include "app/invoke/notification_id.h"
#include "fuzz_input.h"

namespace {

// Unicode's White_Space: GLib's spaces, line and paragraph separators, and
// the two controls it leaves out.
bool badge_white_space(gunichar c) { return g_unichar_isspace(c) || c == 0x0B || c == 0x85; }

void check_badge_number(std::string_view text) {
  const auto number = orbitdesk::parse_badge_number(text);
  if (!number) return;
  // The text read back: a sign, then the digits without leading zeros.
  std::string_view digits = text;
  const bool negative = digits.starts_with('-');
  if (digits.starts_with('+') || negative) digits.remove_prefix(1);
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  const std::string written = (negative && digits != "0" ? "-" : "") + std::string(digits);
  FUZZ_CHECK(std::to_string(*number) == written);
  FUZZ_CHECK(orbitdesk::parse_badge_number(std::to_string(*number)) == number);
  const std::int64_t next = orbitdesk::next_badge_count(*number);
  FUZZ_CHECK(next >= orbitdesk::min_badge_count && next <= orbitdesk::max_badge_count);
  FUZZ_CHECK(next > *number || next == orbitdesk::max_badge_count);
}

// Page texts come through the JSON reader: valid UTF-8.
void check_badge_label(std::string_view text) {
  if (!g_utf8_validate_len(text.data(), static_cast<gssize>(text.size()), nullptr)) return;
  const std::string_view trimmed = orbitdesk::trim_badge_label(text);
  FUZZ_CHECK(trimmed.data() >= text.data() && trimmed.data() + trimmed.size() <= text.data() + text.size());
  FUZZ_CHECK(orbitdesk::trim_badge_label(trimmed) == trimmed);
  FUZZ_CHECK(g_utf8_validate_len(trimmed.data(), static_cast<gssize>(trimmed.size()), nullptr));
  FUZZ_CHECK(orbitdesk::badge_label_length(trimmed) ==
             static_cast<std::size_t>(g_utf8_strlen(trimmed.data(), static_cast<gssize>(trimmed.size()))));
  // What was cut off is white space only.
  const std::string removed = std::string(text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()))) +
                              std::string(text.substr(static_cast<std::size_t>(trimmed.data() - text.data()) +
                                                      trimmed.size()));
  const char* const end = removed.data() + removed.size();
  for (const char* c = removed.data(); c < end; c = g_utf8_next_char(c)) FUZZ_CHECK(badge_white_space(g_utf8_get_char(c)));
}

void check_notification_id(std::string_view text) {
  const auto valid = orbitdesk::validate_notification_id(text);
  const bool length_ok = !text.empty() && text.size() <= orbitdesk::max_notification_id_length;
  const bool bytes_ok = text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_") ==
                        std::string_view::npos;
  FUZZ_CHECK(valid.has_value() == (length_ok && bytes_ok));
  if (!length_ok) FUZZ_CHECK(valid.error().find("1-64 characters") != std::string::npos);
}

void check_navigate_action(std::string_view text) {
  const auto action = orbitdesk::parse_navigate_action(text);
  using orbitdesk::NavigateAction;
  if (text == "reload" || text == "back" || text == "forward" || text == "home") {
    FUZZ_CHECK(action.has_value());
    const char* names[] = {"reload", "back", "forward", "home"};
    FUZZ_CHECK(text == names[static_cast<int>(*action)]);
  } else {
    FUZZ_CHECK(!action.has_value() && action.error().find(std::string(text)) != std::string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz_text(data, size);
  check_badge_number(text);
  check_badge_label(text);
  check_notification_id(text);
  check_navigate_action(text);
  return 0;
}
