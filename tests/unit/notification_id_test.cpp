/*
 * Checks that a notification id is 1 to 64 bytes of ASCII letters, digits, '-' or '_', and which
 * of two messages a bad id gets.
 */
#include <string>

#include <gtest/gtest.h>

#include "app/invoke/notification_id.h"

namespace {

const std::string length_message = "Notification id must be 1-64 characters";
const std::string character_message = "Notification id must be alphanumeric, '-' or '_'";

TEST(NotificationId, LengthInBytesIsTestedBeforeCharacters) {
  struct Case {
    std::string id;
    std::string message;  // "" when valid
  };
  // The explicit length 3 below keeps the NUL inside the id; a plain literal would end at "a" and
  // be valid.
  const Case cases[] = {
      {"lumo-12-a1b2c3d4", ""},
      {"A_z-09", ""},
      {"x", ""},
      {std::string(64, 'a'), ""},
      {"", length_message},
      {std::string(65, 'a'), length_message},
      {"a.b", character_message},
      {"a b", character_message},
      {std::string("a\0b", 3), character_message},
      // Breaks both rules: the length is reported.
      {std::string(65, '.'), length_message},
      // 21 characters of 3 bytes each fit in 64 bytes; 22 do not.
      {[] { std::string s; for (int i = 0; i < 21; ++i) s += "\xE9\x80\x9A"; return s; }(), character_message},
      {[] { std::string s; for (int i = 0; i < 22; ++i) s += "\xE9\x80\x9A"; return s; }(), length_message},
  };
  for (const auto& c : cases) {
    auto valid = orbitdesk::validate_notification_id(c.id);
    // A valid id is mapped to "", so one comparison covers both outcomes.
    EXPECT_EQ(valid ? std::string() : valid.error(), c.message) << c.id;
  }
}

}  // namespace
