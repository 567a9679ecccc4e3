/*
 * Tests an id's length and then its bytes, and returns the message of the first rule it breaks.
 */
#include "app/invoke/notification_id.h"

#include <algorithm>

#include <fmt/format.h>

namespace orbitdesk {

namespace {

// Byte tests of our own: <cctype> follows the locale.
bool allowed_id_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::expected<void, std::string> validate_notification_id(std::string_view id) {
  // size() counts bytes, so 64 letters pass and 65 fail. An empty id has to be caught here: all_of
  // is true for an empty range.
  if (id.empty() || id.size() > max_notification_id_length)
    return std::unexpected(fmt::format("Notification id must be 1-{} characters", max_notification_id_length));
  if (!std::all_of(id.begin(), id.end(), allowed_id_byte))
    return std::unexpected(std::string("Notification id must be alphanumeric, '-' or '_'"));
  return {};
}

}  // namespace orbitdesk
