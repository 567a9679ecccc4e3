#pragma once
// The rule a page's notification id must meet before anything is shown or
// closed for it.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace orbitdesk {

inline constexpr std::size_t max_notification_id_length = 64;  // bytes

// 1 to 64 bytes, each an ASCII letter, digit, '-' or '_'. The length is
// tested first, so a text that breaks both rules gets the length message.
std::expected<void, std::string> validate_notification_id(std::string_view id);

}  // namespace orbitdesk
