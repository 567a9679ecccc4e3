#pragma once
// What a page may ask the desktop to open: the address rule and the short list
// of programs an address may be handed to.
#include <string>
#include <string_view>

#include "shell/window.h"

namespace shell {

// Admits an address that starts with "mailto:", "tel:", "http://" or
// "https://" followed by a word character and at least one more character
// (the pattern ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+ , anchored at the
// start only). Anything else is refused with an error naming the address.
Status check_open_address(std::string_view address);

// True for a bare program name on the openers' allow-list (no folder part).
bool is_allowed_opener(std::string_view program);

// The absolute file of an allowed opener found in PATH; an error when the name
// is not on the allow-list or the program is not installed.
std::expected<std::string, std::string> find_allowed_opener(std::string_view program);

}  // namespace shell
